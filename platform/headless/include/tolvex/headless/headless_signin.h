#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tolvex/platform/facebook_client.h"
#include "tolvex/platform/google_client.h"
#include "tolvex/platform/keychain_store.h"

namespace tolvex::headless {

enum class SignInOutcome { success, cancel, error };

// A Facebook client whose sign-ins a test or a program finishes. Its token
// is kept in the keychain, so a later run starts signed in.
class HeadlessFacebookClient final : public platform::FacebookClient {
 public:
  explicit HeadlessFacebookClient(platform::KeychainStore& keychain);

  [[nodiscard]] std::optional<std::string> currentAccessToken() const override;
  void logIn(const std::vector<std::string>& permissions, const platform::ScreenRef& presenter,
             std::function<void(const platform::FacebookLoginResult&)> done) override;
  void logOut() override;
  void applicationDidFinishLaunching(const nlohmann::json& launchOptions) override;
  bool openURL(const std::string& url, const std::string& sourceApplication, const nlohmann::json& annotation) override;

  [[nodiscard]] bool hasPendingSignIn() const { return static_cast<bool>(pending_); }
  [[nodiscard]] const std::vector<std::string>& pendingPermissions() const { return pendingPermissions_; }
  // Ends the pending sign-in; false when none is pending.
  bool finish(SignInOutcome outcome, const std::string& accessToken);
  [[nodiscard]] int launchHookCalls() const { return launchHookCalls_; }
  [[nodiscard]] const nlohmann::json& lastLaunchOptions() const { return lastLaunchOptions_; }

  // The URLs handed to the URL handler, in order; it answers handlesURLs.
  std::vector<std::string> receivedURLs;
  bool handlesURLs = false;

 private:
  platform::KeychainStore& keychain_;
  std::function<void(const platform::FacebookLoginResult&)> pending_;
  std::vector<std::string> pendingPermissions_;
  int launchHookCalls_ = 0;
  nlohmann::json lastLaunchOptions_;
};

// A Google client whose sign-ins a test or a program finishes; its user is
// kept in the keychain.
class HeadlessGoogleClient final : public platform::GoogleClient {
 public:
  explicit HeadlessGoogleClient(platform::KeychainStore& keychain);

  void configure(const std::string& clientID, bool basicProfile, platform::GoogleSignInCallbacks callbacks) override;
  [[nodiscard]] std::optional<platform::GoogleUser> currentUser() const override;
  void signIn() override;
  void disconnect() override;
  bool handleURL(const std::string& url, const std::string& sourceApplication,
                 const nlohmann::json& annotation) override;

  [[nodiscard]] const std::string& clientID() const { return clientID_; }
  [[nodiscard]] bool hasPendingSignIn() const { return pending_; }
  bool finish(SignInOutcome outcome, const platform::GoogleUser& user);
  // The next sign-in reports this error as it is about to start.
  void failNextDispatch(std::string error) { dispatchError_ = std::move(error); }

  // The URLs handed to the URL handler, in order; it answers handlesURLs.
  std::vector<std::string> receivedURLs;
  bool handlesURLs = false;

 private:
  platform::KeychainStore& keychain_;
  std::string clientID_;
  platform::GoogleSignInCallbacks callbacks_;
  bool pending_ = false;
  std::optional<std::string> dispatchError_;
};

}  // namespace tolvex::headless
