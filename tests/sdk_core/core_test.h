#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "sdk_fixture.h"
#include "tolvex/TolvexDevice.h"
#include "tolvex/TolvexUser.h"
#include "util/TolvexJSON.h"
#include "util/TolvexLog.h"

namespace tolvex::test {

inline const std::filesystem::path kFixtures = TOLVEX_CORE_FIXTURES;

inline constexpr const char* kAlphaBaseURL = "http://alpha.tolvex.test:8101";
inline constexpr const char* kServiceBaseURL = "http://service.tolvex.test:8102";
inline constexpr const char* kSupportEmail = "support@tolvex.test";

using testing::kGameKey;
using testing::readFile;
using testing::writeFile;

// The core's tests begin before the SDK is initialised, on the fixtures'
// resources, with an address of its own for each service mode.
class CoreTest : public testing::SdkTest {
 protected:
  void SetUp() override {
    fixtureOptions.initSDK = false;
    fixtureOptions.resourcesDir = kFixtures;
    SdkTest::SetUp();
    TolvexSettings changed = settings();
    changed.alphaBaseURL = kAlphaBaseURL;
    changed.serviceBaseURL = kServiceBaseURL;
    changed.supportEmail = kSupportEmail;
    useSettings(std::move(changed));
  }
};

}  // namespace tolvex::test
