#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk_fixture.h"

namespace tolvex::flowtest {

// The push token the fixture registers, as the SDK writes it (hex of the bytes).
inline const std::vector<std::uint8_t> kPushTokenBytes = {0x5e, 0xc7, 0x2a, 0x91, 0x0b, 0x44, 0xfd, 0x13};
inline constexpr const char* kPushTokenHex = "5ec72a910b44fd13";

// Seeded sandbox identities.
inline constexpr const char* kFacebookUser = "1000000001";
inline constexpr const char* kFacebookUserWithoutEmail = "1000000003";
inline const platform::GoogleUser kGoogleUser{"200000000000000000001", "Google Player", "gplayer@example.test",
                                              "google-access-3f9a71", "google-refresh-c02e44"};

// The login flow on the SDK fixture with a sandbox of the test's own and a
// registered push token. TearDown checks that no credential the test saw
// reached the SDK log.
class LoginFlowTest : public testing::SdkTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  static std::shared_ptr<TolvexUser> user() { return TolvexSDK::getUser(); }
  static TolvexSDK& sdk() { return TolvexSDK::sharedManager(); }

  // The value cached under "platformtype", or none.
  static std::optional<std::string> cachedPlatformType();
  static void cachePlatformType(const std::string& value);
  // The bodies of the login requests the sandbox received, oldest first.
  std::vector<nlohmann::json> sandboxLogins() { return sandbox().receivedBodies("/v1/login.aspx"); }

  // A sandbox Facebook access token of a seeded user, remembered as a secret.
  std::string facebookToken(const std::string& userId);
  // Complete sign-ins through the SDK, each ending in didFinishedLogin.
  void signInAsGuest();
  void signInWithFacebook(const std::string& token);
  void signInWithGoogle(const platform::GoogleUser& google);
};

}  // namespace tolvex::flowtest
