/*
 * Runs a browser sign-in to Facebook and keeps the resulting token in the keychain. logIn hands
 * the work to the authorization object, whose outcome comes back later through finishLogIn, which
 * stores a granted token before answering the caller. currentAccessToken reads that keychain item
 * afresh on each call, so logOut only has to remove the item.
 */
#include "tolvex/desktop/desktop_facebook_client.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tolvex::desktop {

DesktopFacebookClient::DesktopFacebookClient(platform::RunLoop& loop, platform::UrlOpener& urls,
                                             platform::KeychainStore& keychain, platform::HttpExchange& http,
                                             Settings settings)
    : settings_(std::move(settings)),
      stored_(keychain, "signin.facebook"),
      authorization_(loop, urls, http, settings_.signInTimeoutSeconds) {}

std::optional<std::string> DesktopFacebookClient::currentAccessToken() const {
  const auto state = stored_.load();
  if (!state) return std::nullopt;
  // A missing or non-string member reads as an empty text, so an incomplete item counts as signed
  // out.
  std::string token = memberText(*state, "accessToken");
  if (token.empty()) return std::nullopt;
  return token;
}

void DesktopFacebookClient::logIn(const std::vector<std::string>& permissions, const platform::ScreenRef& /*presenter*/,
                                  std::function<void(const platform::FacebookLoginResult&)> done) {
  const OAuthProvider provider{settings_.baseURL + "/dialog/oauth", settings_.baseURL + "/oauth/access_token", "",
                               settings_.appID};
  // Permissions become one comma-separated scope: "email" and "user_friends" are sent as
  // "email,user_friends". The lambda may hold this because destroying authorization_ drops a
  // sign-in in flight without reporting it.
  authorization_.authorize(
      provider, fmt::format("{}", fmt::join(permissions, ",")),
      [this, permissions, done = std::move(done)](const OAuthOutcome& outcome) {
        finishLogIn(permissions, outcome, done);
      });
}

void DesktopFacebookClient::finishLogIn(const std::vector<std::string>& permissions, const OAuthOutcome& outcome,
                                        const std::function<void(const platform::FacebookLoginResult&)>& done) {
  using Outcome = platform::FacebookLoginResult::Outcome;
  platform::FacebookLoginResult result;
  switch (outcome.kind) {
    case OAuthOutcome::Kind::cancelled:
      result.outcome = Outcome::cancelled;
      break;
    case OAuthOutcome::Kind::failed:
      result.error = outcome.error;
      break;
    case OAuthOutcome::Kind::granted:
      // Success depends on the save, since currentAccessToken looks only in the keychain. The
      // requested permissions are reported as granted because the outcome carries no list.
      if (stored_.save({{"accessToken", outcome.accessToken}, {"permissions", permissions}})) {
        result.outcome = Outcome::success;
        result.grantedPermissions = permissions;
      } else {
        result.error = "the sign-in could not be kept in the keychain";
      }
      break;
  }
  if (done) done(result);
}

void DesktopFacebookClient::logOut() { stored_.forget(); }

void DesktopFacebookClient::applicationDidFinishLaunching(const nlohmann::json& /*launchOptions*/) {}

bool DesktopFacebookClient::openURL(const std::string& /*url*/, const std::string& /*sourceApplication*/,
                                    const nlohmann::json& /*annotation*/) {
  return false;
}

}  // namespace tolvex::desktop
