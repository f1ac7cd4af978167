/*
 * Signs a player in to Google through the system browser, keeps the resulting user in one keychain
 * item and reports each step through the callbacks given to configure(). signIn() hands the
 * provider's endpoints to the authorization, whose outcome comes back to finishSignIn() on a later
 * turn of the loop. The user is saved before being reported, and currentUser() and disconnect()
 * read that keychain item, not a copy in memory. configure() has to come before signIn(), which
 * refuses to start without a client id.
 */
#include "tolvex/desktop/desktop_google_client.h"

namespace tolvex::desktop {
namespace {

// Calls a copy: a callback may configure the client anew, replacing itself.
template <typename Callback, typename... Arguments>
void notify(const Callback& callback, const Arguments&... arguments) {
  const Callback copy = callback;
  if (copy) copy(arguments...);
}

}  // namespace

// The time-out is read from settings_ because the parameter has been moved from by then; settings_
// must therefore stay declared before authorization_ in the class.
DesktopGoogleClient::DesktopGoogleClient(platform::RunLoop& loop, platform::UrlOpener& urls,
                                         platform::KeychainStore& keychain, platform::HttpExchange& http,
                                         Settings settings)
    : settings_(std::move(settings)),
      http_(http),
      stored_(keychain, "signin.google"),
      authorization_(loop, urls, http, settings_.signInTimeoutSeconds) {}

void DesktopGoogleClient::configure(const std::string& clientID, bool basicProfile,
                                    platform::GoogleSignInCallbacks callbacks) {
  clientID_ = clientID;
  basicProfile_ = basicProfile;
  callbacks_ = std::move(callbacks);
}

// Reads the keychain on each call. A failed read looks the same as nobody signed in.
std::optional<platform::GoogleUser> DesktopGoogleClient::currentUser() const {
  const auto state = stored_.load();
  if (!state) return std::nullopt;
  platform::GoogleUser user{memberText(*state, "userID"), memberText(*state, "name"), memberText(*state, "email"),
                            memberText(*state, "accessToken"), memberText(*state, "refreshToken")};
  // Name, email and refresh token may be empty, but a user without an id or an access token counts
  // as not signed in.
  if (user.userID.empty() || user.accessToken.empty()) return std::nullopt;
  return user;
}

void DesktopGoogleClient::signIn() {
  // This refusal is told through signInWillDispatch alone; didSignIn does not follow it.
  if (clientID_.empty()) {
    notify(callbacks_.signInWillDispatch, std::optional<std::string>("Google sign-in is not configured"));
    return;
  }
  notify(callbacks_.signInWillDispatch, std::optional<std::string>());
  const std::string& base = settings_.baseURL;
  // authorize() never calls back before it returns, so didSignIn comes after signInWillDispatch. A
  // second sign-in ends the first as cancelled, which is reported too.
  authorization_.authorize({base + "/o/oauth2/auth", base + "/token", base + "/userinfo", clientID_},
                           basicProfile_ ? "openid email profile" : "openid",
                           [this](const OAuthOutcome& outcome) { finishSignIn(outcome); });
}

void DesktopGoogleClient::finishSignIn(const OAuthOutcome& outcome) {
  switch (outcome.kind) {
    case OAuthOutcome::Kind::cancelled:
      return reportSignIn(std::nullopt, std::string("The user canceled the sign-in flow."));
    case OAuthOutcome::Kind::failed:
      return reportSignIn(std::nullopt, outcome.error);
    case OAuthOutcome::Kind::granted:
      break;
  }
  const platform::GoogleUser user{memberText(outcome.profile, "sub"), memberText(outcome.profile, "name"),
                                  memberText(outcome.profile, "email"), outcome.accessToken, outcome.refreshToken};
  // Checked before saving, since currentUser() would ignore an item without an id.
  if (user.userID.empty()) return reportSignIn(std::nullopt, std::string("the Google profile has no user id"));
  const bool stored = stored_.save({{"userID", user.userID},
                                    {"name", user.name},
                                    {"email", user.email},
                                    {"accessToken", user.accessToken},
                                    {"refreshToken", user.refreshToken}});
  // A user who could not be stored is reported as a failure, as currentUser() would not find them
  // afterwards.
  if (!stored) return reportSignIn(std::nullopt, std::string("the sign-in could not be kept in the keychain"));
  reportSignIn(user, std::nullopt);
}

void DesktopGoogleClient::reportSignIn(const std::optional<platform::GoogleUser>& user,
                                       const std::optional<std::string>& error) const {
  notify(callbacks_.didSignIn, user, error);
}

// The user is read before the item is forgotten, because both the revocation and the callback need
// it. The revocation's answer is ignored, so the local sign-out goes ahead whatever the provider
// says. With nobody signed in, didDisconnect still runs, with no user.
void DesktopGoogleClient::disconnect() {
  const auto user = currentUser();
  if (user) {
    // Revoking the refresh token ends the whole grant; the access token is all a grant without one has.
    const std::string& token = user->refreshToken.empty() ? user->accessToken : user->refreshToken;
    // A client may revoke only its own grants (RFC 7009 section 2.1), so it names itself.
    http_.send(formPost(settings_.baseURL + "/revoke", {{"token", token}, {"client_id", clientID_}}),
               [](const platform::HttpExchangeResponse& /*response*/) {});
  }
  stored_.forget();
  notify(callbacks_.didDisconnect, user, std::optional<std::string>());
}

// Takes no URL: the redirect arrives at the loopback listener instead.
bool DesktopGoogleClient::handleURL(const std::string& /*url*/, const std::string& /*sourceApplication*/,
                                    const nlohmann::json& /*annotation*/) {
  return false;
}

}  // namespace tolvex::desktop
