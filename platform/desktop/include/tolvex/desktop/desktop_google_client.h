#pragma once

#include <string>

#include "tolvex/desktop/oauth_authorization.h"
#include "tolvex/desktop/stored_sign_in.h"
#include "tolvex/platform/google_client.h"
#include "tolvex/platform/http_exchange.h"
#include "tolvex/platform/keychain_store.h"
#include "tolvex/platform/run_loop.h"
#include "tolvex/platform/url_opener.h"

namespace tolvex::desktop {

// Google sign-in through the system browser (OAuthAuthorization), then the
// userinfo profile; the user is kept in the keychain item "signin.google".
// The client id comes through configure().
class DesktopGoogleClient final : public platform::GoogleClient {
 public:
  struct Settings {
    // The provider: {baseURL}/o/oauth2/auth, /token, /userinfo, /revoke.
    std::string baseURL;
    double signInTimeoutSeconds = kDefaultSignInTimeoutSeconds;
  };

  DesktopGoogleClient(platform::RunLoop& loop, platform::UrlOpener& urls, platform::KeychainStore& keychain,
                      platform::HttpExchange& http, Settings settings);

  void configure(const std::string& clientID, bool basicProfile, platform::GoogleSignInCallbacks callbacks) override;
  [[nodiscard]] std::optional<platform::GoogleUser> currentUser() const override;
  void signIn() override;
  // Revokes the grant without waiting for the answer and forgets the user.
  void disconnect() override;
  bool handleURL(const std::string& url, const std::string& sourceApplication,
                 const nlohmann::json& annotation) override;

  // Ends a sign-in with its authorization's outcome: a granted one names the
  // user by its profile's "sub", "name" and "email", keeps it and reports it.
  void finishSignIn(const OAuthOutcome& outcome);

 private:
  void reportSignIn(const std::optional<platform::GoogleUser>& user, const std::optional<std::string>& error) const;

  Settings settings_;
  platform::HttpExchange& http_;
  StoredSignIn stored_;
  OAuthAuthorization authorization_;
  std::string clientID_;
  bool basicProfile_ = true;
  platform::GoogleSignInCallbacks callbacks_;
};

}  // namespace tolvex::desktop
