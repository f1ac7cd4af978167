#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/TolvexRuntime.h"
#include "tolvex/TolvexDevice.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/TolvexUser.h"
#include "util/TolvexJSON.h"
#include "tolvex/TolvexSettings.h"
#include "tolvex/headless/headless_host.h"
#include "util/TolvexLog.h"

namespace tolvex::test {

inline const std::filesystem::path kFixtures = TOLVEX_CORE_FIXTURES;

inline constexpr const char* kAlphaBaseURL = "http://alpha.tolvex.test:8101";
inline constexpr const char* kServiceBaseURL = "http://service.tolvex.test:8102";
inline constexpr const char* kSupportEmail = "support@tolvex.test";
inline constexpr std::size_t kStampLength = 23;  // "yyyy-MM-dd HH:mm:ss.SSS"

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Every test gets its own data folder, a headless host on a virtual clock
// and freshly reset SDK singletons.
class SdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvex-core-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    startHost();
    resetSdk();
    TolvexLog::sharedManager().resetForTesting();
  }

  void TearDown() override {
    tolvex::installRuntime(nullptr, TolvexSettings());
    host_.reset();
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }

  [[nodiscard]] TolvexSettings settings() const {
    TolvexSettings settings;
    settings.alphaBaseURL = kAlphaBaseURL;
    settings.serviceBaseURL = kServiceBaseURL;
    settings.supportEmail = kSupportEmail;
    settings.dataDir = dir_.string();
    settings.resourcesDir = resourcesDir_.string();
    return settings;
  }

  // The host of an application start on this test's data folder.
  void startHost() {
    headless::HeadlessHost::Options options;
    options.dataDir = dir_;
    options.resourcesDir = resourcesDir_;
    options.virtualClock = true;
    host_ = std::make_shared<headless::HeadlessHost>(std::move(options));
    tolvex::installRuntime(host_, settings());
  }

  // A new process on the same device: the old host is gone before the new one reads the files.
  void restart() {
    tolvex::installRuntime(nullptr, TolvexSettings());
    host_.reset();
    startHost();
    resetSdk();
  }

  // Rebuilds the facade, and with it the device record, from the host as it is now.
  static void resetSdk() { TolvexSDK::sharedManager().resetForTesting(); }

  void useResources(const std::filesystem::path& resources) {
    resourcesDir_ = resources;
    tolvex::installRuntime(host_, settings());
  }

  void initSDK(std::int32_t mode = kServiceModeAlpha, const std::shared_ptr<TolvexSDKDelegate>& delegate = nullptr) {
    TolvexSDK::initSDK("game-key-7", mode, root(), delegate);
  }

  headless::HeadlessHost& host() { return *host_; }
  ScreenRef root() { return host_->rootScreen(); }
  [[nodiscard]] const std::filesystem::path& dataDir() const { return dir_; }

  // The buffered messages without their time stamps.
  static std::vector<std::string> messages() {
    std::vector<std::string> messages;
    for (const std::string& line : TolvexLog::sharedManager().logs()) {
      messages.push_back(line.size() > kStampLength + 3 ? line.substr(kStampLength + 3) : line);
    }
    return messages;
  }

  static int countMessage(const std::string& message) {
    int count = 0;
    for (const std::string& logged : messages()) count += logged == message ? 1 : 0;
    return count;
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path resourcesDir_ = kFixtures;
  std::shared_ptr<headless::HeadlessHost> host_;
};

}  // namespace tolvex::test
