/*
 * Lets a program decide how Facebook and Google sign-ins end, with no dialog and no network. A
 * sign-in stays pending until finish() ends it, which on success writes the keychain and then
 * calls the application back. Who is signed in is not held in memory: the readers go to the
 * keychain each time, so removing the item signs the user out. Facebook's callback comes with each
 * logIn(), while Google's are set by configure(), which must run before signIn() for them to be
 * heard. Both clients borrow the keychain, which must outlive them.
 */
#include "tolvex/headless/headless_signin.h"

namespace tolvex::headless {
namespace {

// The two names are the keys of stored sign-ins: after a change, sign-ins kept under the old name
// are no longer found.
constexpr const char* kFacebookItem = "signin.facebook";
constexpr const char* kGoogleItem = "signin.google";

}  // namespace

HeadlessFacebookClient::HeadlessFacebookClient(platform::KeychainStore& keychain) : keychain_(keychain) {}

std::optional<std::string> HeadlessFacebookClient::currentAccessToken() const {
  // Stored as the desktop client stores it, so both hosts read one keychain alike.
  const auto stored = keychain_.read(kFacebookItem);
  if (!stored) return std::nullopt;
  // With exceptions turned off, broken text gives a discarded value, which is not an object and so
  // ends as no token.
  const auto json = nlohmann::json::parse(*stored, nullptr, false);
  const auto token = json.is_object() ? json.find("accessToken") : json.end();
  // The order of these tests matters: end() must not be dereferenced, and get_ref() throws on a
  // value that is not a string.
  if (token == json.end() || !token->is_string() || token->get_ref<const std::string&>().empty()) return std::nullopt;
  return token->get<std::string>();
}

// The callback itself marks a sign-in as pending, so an empty done leaves none to finish.
void HeadlessFacebookClient::logIn(const std::vector<std::string>& permissions, const platform::ScreenRef& /*presenter*/,
                                   std::function<void(const platform::FacebookLoginResult&)> done) {
  // A second sign-in while one is open replaces it, as a new login screen would.
  pending_ = std::move(done);
  pendingPermissions_ = permissions;
}

void HeadlessFacebookClient::logOut() { keychain_.remove(kFacebookItem); }

void HeadlessFacebookClient::applicationDidFinishLaunching(const nlohmann::json& launchOptions) {
  ++launchHookCalls_;
  lastLaunchOptions_ = launchOptions;
}

bool HeadlessFacebookClient::openURL(const std::string& url, const std::string&, const nlohmann::json&) {
  receivedURLs.push_back(url);
  return handlesURLs;
}

bool HeadlessFacebookClient::finish(SignInOutcome outcome, const std::string& accessToken) {
  if (!pending_) return false;
  // Taken out and cleared before it is called, so done may start a new logIn() without losing it.
  // A moved-from function has no certain state, hence the explicit null.
  auto done = std::move(pending_);
  pending_ = nullptr;
  platform::FacebookLoginResult result;
  switch (outcome) {
    case SignInOutcome::success:
      // An empty token cannot count as success, since currentAccessToken() reads it as signed out.
      if (accessToken.empty()) {
        result.outcome = platform::FacebookLoginResult::Outcome::error;
        result.error = "no access token was granted";
        break;
      }
      // Written before done runs, so the application can already read the token in its callback.
      // All the permissions asked for count as granted.
      keychain_.write(kFacebookItem,
                      nlohmann::json{{"accessToken", accessToken}, {"permissions", pendingPermissions_}}.dump());
      result.outcome = platform::FacebookLoginResult::Outcome::success;
      result.grantedPermissions = pendingPermissions_;
      break;
    case SignInOutcome::cancel:
      result.outcome = platform::FacebookLoginResult::Outcome::cancelled;
      break;
    case SignInOutcome::error:
      result.outcome = platform::FacebookLoginResult::Outcome::error;
      result.error = "the sign-in failed";
      break;
  }
  done(result);
  return true;
}

HeadlessGoogleClient::HeadlessGoogleClient(platform::KeychainStore& keychain) : keychain_(keychain) {}

void HeadlessGoogleClient::configure(const std::string& clientID, bool /*basicProfile*/,
                                     platform::GoogleSignInCallbacks callbacks) {
  clientID_ = clientID;
  callbacks_ = std::move(callbacks);
}

// Any JSON object counts as a user, and a member that is missing or not a string becomes empty:
// {"userID": "7"} gives the id "7" and four empty texts.
std::optional<platform::GoogleUser> HeadlessGoogleClient::currentUser() const {
  const auto stored = keychain_.read(kGoogleItem);
  if (!stored) return std::nullopt;
  const auto json = nlohmann::json::parse(*stored, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const auto text = [&json](const char* member) {
    const auto found = json.find(member);
    return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  return platform::GoogleUser{text("userID"), text("name"), text("email"), text("accessToken"), text("refreshToken")};
}

void HeadlessGoogleClient::signIn() {
  if (dispatchError_) {
    // Reading the error also clears it, so one sign-in fails and the next goes ahead. It is
    // cleared before the callback, which may therefore set another.
    const std::string error = *std::exchange(dispatchError_, std::nullopt);
    if (callbacks_.signInWillDispatch) callbacks_.signInWillDispatch(error);
    return;
  }
  // The application hears of the start before the sign-in is marked pending, so a first sign-in
  // cannot be finished from inside this callback.
  if (callbacks_.signInWillDispatch) callbacks_.signInWillDispatch(std::nullopt);
  pending_ = true;
}

void HeadlessGoogleClient::disconnect() {
  // Read before the item is removed, because the callback reports who was signed in. With nobody
  // signed in it still runs, with no user.
  const auto user = currentUser();
  keychain_.remove(kGoogleItem);
  if (callbacks_.didDisconnect) callbacks_.didDisconnect(user, std::nullopt);
}

bool HeadlessGoogleClient::handleURL(const std::string& url, const std::string&, const nlohmann::json&) {
  receivedURLs.push_back(url);
  return handlesURLs;
}

bool HeadlessGoogleClient::finish(SignInOutcome outcome, const platform::GoogleUser& user) {
  if (!pending_) return false;
  // Cleared before any callback, so that the application may start another sign-in from there.
  pending_ = false;
  // Without a client identifier the outcome asked for is ignored and an error is reported. The
  // answer is still true, because the pending sign-in has ended.
  if (clientID_.empty()) {
    if (callbacks_.didSignIn) callbacks_.didSignIn(std::nullopt, std::string("no client identifier is configured"));
    return true;
  }
  switch (outcome) {
    case SignInOutcome::success:
      // Stored under the member names that currentUser() looks up, and before didSignIn runs, so
      // both give the same user.
      keychain_.write(kGoogleItem, nlohmann::json{{"userID", user.userID},
                                                  {"name", user.name},
                                                  {"email", user.email},
                                                  {"accessToken", user.accessToken},
                                                  {"refreshToken", user.refreshToken}}
                                       .dump());
      if (callbacks_.didSignIn) callbacks_.didSignIn(user, std::nullopt);
      break;
    case SignInOutcome::cancel:
      // A cancel reaches the application as an error text with no user, just as a failure does;
      // only the text tells them apart.
      if (callbacks_.didSignIn) callbacks_.didSignIn(std::nullopt, std::string("The user canceled the sign-in flow."));
      break;
    case SignInOutcome::error:
      if (callbacks_.didSignIn) callbacks_.didSignIn(std::nullopt, std::string("the sign-in failed"));
      break;
  }
  return true;
}

}  // namespace tolvex::headless
