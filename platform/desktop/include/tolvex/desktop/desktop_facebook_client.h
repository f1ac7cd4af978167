#pragma once

#include <string>

#include "tolvex/desktop/oauth_authorization.h"
#include "tolvex/desktop/stored_sign_in.h"
#include "tolvex/platform/facebook_client.h"
#include "tolvex/platform/http_exchange.h"
#include "tolvex/platform/keychain_store.h"
#include "tolvex/platform/run_loop.h"
#include "tolvex/platform/url_opener.h"

namespace tolvex::desktop {

// Facebook sign-in through the system browser (OAuthAuthorization); the
// token is kept in the keychain item "signin.facebook".
class DesktopFacebookClient final : public platform::FacebookClient {
 public:
  struct Settings {
    std::string baseURL;  // the provider: {baseURL}/dialog/oauth, {baseURL}/oauth/access_token
    std::string appID;
    double signInTimeoutSeconds = kDefaultSignInTimeoutSeconds;
  };

  DesktopFacebookClient(platform::RunLoop& loop, platform::UrlOpener& urls, platform::KeychainStore& keychain,
                        platform::HttpExchange& http, Settings settings);

  [[nodiscard]] std::optional<std::string> currentAccessToken() const override;
  // The scope is the permissions joined by ","; the presenter is not needed by a browser.
  void logIn(const std::vector<std::string>& permissions, const platform::ScreenRef& presenter,
             std::function<void(const platform::FacebookLoginResult&)> done) override;
  void logOut() override;
  void applicationDidFinishLaunching(const nlohmann::json& launchOptions) override;
  // The redirect is a loopback one: no address is ever the client's own.
  bool openURL(const std::string& url, const std::string& sourceApplication, const nlohmann::json& annotation) override;

  // Ends a log-in with its authorization's outcome: a granted one keeps the
  // token with the permissions asked for; `done` gets the result.
  void finishLogIn(const std::vector<std::string>& permissions, const OAuthOutcome& outcome,
                   const std::function<void(const platform::FacebookLoginResult&)>& done);

 private:
  Settings settings_;
  StoredSignIn stored_;
  OAuthAuthorization authorization_;
};

}  // namespace tolvex::desktop
