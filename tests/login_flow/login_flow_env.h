#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tolvex/TolvexDevice.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/TolvexUser.h"
#include "tolvex/TolvexSettings.h"
#include "sandbox_process.h"
#include "tolvex/headless/headless_host.h"

namespace tolvex::flowtest {

// The push token the fixture registers, as the SDK writes it (hex of the bytes).
inline const std::vector<std::uint8_t> kPushTokenBytes = {0x5e, 0xc7, 0x2a, 0x91, 0x0b, 0x44, 0xfd, 0x13};
inline constexpr const char* kPushTokenHex = "5ec72a910b44fd13";

// Seeded sandbox identities.
inline constexpr const char* kFacebookUser = "1000000001";
inline constexpr const char* kFacebookUserWithoutEmail = "1000000003";
inline const platform::GoogleUser kGoogleUser{"200000000000000000001", "Google Player", "gplayer@example.test",
                                              "google-access-3f9a71", "google-refresh-c02e44"};

// One test's SDK on the headless host with its virtual clock, talking to a
// real tolvex-sandbox: settings point the service and Graph at it, the
// singletons are reset, the SDK is initialised with game key "10001" in the
// alpha mode, a push token is registered, and every event is written to
// events ("didFailedLogin:-1002"). TearDown checks that no credential the
// test saw reached the SDK log.
class LoginFlowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  headless::HeadlessHost& host() { return *host_; }
  tolvex::testing::SandboxProcess& sandbox() { return *sandbox_; }
  static std::shared_ptr<TolvexUser> user() { return TolvexSDK::getUser(); }
  static TolvexSDK& sdk() { return TolvexSDK::sharedManager(); }

  // Re-points the service or the Graph endpoint, e.g. at a ScriptedServer.
  void useServiceURL(const std::string& baseURL);
  void useGraphURL(const std::string& baseURL);

  // Pumps the loop (network in real time) until done, for realSeconds at most.
  bool pumpUntil(const std::function<bool()>& done, double realSeconds = 20);
  // Pumps until at least count events have been raised.
  bool waitForEvents(std::size_t count, double realSeconds = 20);
  // Pumps for a moment of real time, so that a request that should not have
  // been sent would have reached its server and its answer come back.
  void settle(double realSeconds = 0.4);
  // Moves the SDK's delays on the virtual clock.
  void advance(double seconds);

  // The value cached under "platformtype", or none.
  static std::optional<std::string> cachedPlatformType();
  static void cachePlatformType(const std::string& value);
  // The bodies of the login requests the sandbox received, oldest first.
  std::vector<nlohmann::json> sandboxBodies(const std::string& path) const;
  std::vector<nlohmann::json> sandboxLogins() const { return sandboxBodies("/v1/login.aspx"); }
  static std::string logText();
  static bool logHas(const std::string& text);
  static int logCount(const std::string& text);

  // A sandbox Facebook access token of a seeded user, got as a browser would.
  std::string facebookToken(const std::string& userId);
  // Complete sign-ins through the SDK, each ending in didFinishedLogin.
  void signInAsGuest();
  void signInWithFacebook(const std::string& token);
  void signInWithGoogle(const platform::GoogleUser& google);

  // A credential the log must never show.
  void rememberSecret(const std::string& secret);

  std::vector<std::string> events;
  std::shared_ptr<TolvexSDKDelegate> delegate;

 private:
  TolvexSettings settings_;
  std::filesystem::path directory_;
  std::unique_ptr<tolvex::testing::SandboxProcess> sandbox_;
  std::shared_ptr<headless::HeadlessHost> host_;
  std::vector<std::string> secrets_;
};

}  // namespace tolvex::flowtest
