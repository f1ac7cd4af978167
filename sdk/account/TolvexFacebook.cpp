/*
 * Signs a user in through the host's Facebook client in three steps: get an access token, fetch
 * the Graph profile with it, then send the platform login. login() starts the chain,
 * getMyProfile() requests the profile and myProfileReceived() goes on from the answer. The steps
 * share the SDK's current user record, which takes the token, the provider and the profile in
 * turn. A failed or cancelled sign-in and an unusable profile end in
 * TolvexManager::excuteLoginEvent(nullptr).
 */
#include "account/TolvexFacebook.h"

#include <fmt/format.h>

#include "account/TolvexManager.h"
#include "account/TolvexPlatformAPI.h"
#include "net/TolvexNetwork.h"
#include "runtime/TolvexPlatformTypes.h"
#include "runtime/TolvexRuntime.h"
#include "runtime/SdkState.h"
#include "tolvex/TolvexUser.h"
#include "tolvex/platform/host.h"
#include "util/TolvexLog.h"
#include "util/TolvexMask.h"
#include "util/TolvexURL.h"
#include "util/TolvexPlatformTypeCache.h"

namespace {

const std::vector<std::string> kReadPermissions = {"public_profile", "email", "user_location", "user_photos"};
// The trailing & lets getMyProfile() append access_token= directly.
constexpr const char* kProfilePath = "/me?fields=name,email,birthday,hometown,gender,location,timezone,locale,languages&";

tolvex::platform::FacebookClient& client() { return tolvex::host().facebook(); }

std::string describe(const tolvex::platform::FacebookLoginResult& result) {
  return fmt::format("<FacebookLoginResult granted: {}>", fmt::join(result.grantedPermissions, ","));
}

}  // namespace

std::shared_ptr<TolvexFacebook> TolvexFacebook::create() { return std::shared_ptr<TolvexFacebook>(new TolvexFacebook()); }

void TolvexFacebook::login() {
  const tolvex::ScreenRef root = tolvex::state().gameRootViewController;
  if (!root) return;
  // A token the client already holds skips the sign-in and goes straight to the profile request.
  if (const auto token = client().currentAccessToken()) {
    TolvexLog::pushLog("[login] already logined.");
    TolvexLog::pushLog("[login] facebook accessToken : %@", tolvex::maskSecret(*token));
    updateToken(*token);
    getMyProfile();
    return;
  }
  // The answer handler keeps this object alive until it runs.
  client().logIn(kReadPermissions, root, [self = shared_from_this()](const tolvex::platform::FacebookLoginResult& result) {
    using Outcome = tolvex::platform::FacebookLoginResult::Outcome;
    if (result.outcome == Outcome::error) {
      TolvexLog::pushLog("[login] facebook login is failed.(%@)", result.error);
      TolvexManager::excuteLoginEvent(nullptr);
      return;
    }
    if (result.outcome == Outcome::cancelled) {
      TolvexLog::pushLog("[login] facebook login is canceled.");
      TolvexManager::excuteLoginEvent(nullptr);
      return;
    }
    TolvexLog::pushLog("[login] facebook is logined : %@", describe(result));
    // The token is read back from the client, the same source getMyProfile() uses for its request.
    const tolvex::OptString token = client().currentAccessToken();
    TolvexLog::pushLog("[login] facebook accessToken : %@", tolvex::maskSecret(tolvex::textOrEmpty(token)));
    if (const auto user = tolvex::state().userInfo) {
      // The old profile goes first, so that nothing of an earlier user mixes with the one about to
      // be fetched.
      user->clearUserProfile();
      self->updateToken(token);
      self->getMyProfile();
    }
  });
}

void TolvexFacebook::getMyProfile() {
  TolvexLog::pushLog("[getMyProfile] start to request my profile.");
  // Without a token the request still goes out with an empty one; an answer that carries no id
  // then fails the login in myProfileReceived().
  const std::string token = client().currentAccessToken().value_or(std::string());
  // Percent-encoding keeps a character such as & or = inside the token from being read as query
  // syntax.
  const std::string url = fmt::format("{}{}access_token={}", tolvex::settings().graphBaseURL, kProfilePath,
                                      tolvex::percentEncode(token));
  TolvexNetwork::sendAsyncRequest(url, [](const TolvexHTTPResponse*, const TolvexNetwork::Bytes*,
                                          const tolvex::JSON* answer, const std::string* error) {
    myProfileReceived(answer, error);
  });
}

// Takes no object or record from the request, so the record it fills is the one current when the
// answer arrives, not when the request was sent.
void TolvexFacebook::myProfileReceived(const tolvex::JSON* answer, const std::string* error) {
  TolvexLog::pushLog("[getMyProfile] responseJson : %@", answer ? tolvex::LogValue(*answer) : tolvex::LogValue("(null)"));
  // Only a profile names the user: without one (no answer, a Graph error,
  // not JSON) a login would go out for whatever identity the record holds.
  if (error || !answer || !answer->is_object() || !tolvex::memberText(*answer, "id")) {
    TolvexManager::excuteLoginEvent(nullptr);
    return;
  }
  const auto user = tolvex::state().userInfo;
  if (!user) return;
  // Provider and profile go in before TolvexPlatformAPI::login(), which builds its request from
  // the record's user id, email and provider.
  user->setProvider(std::string(tolvex::kProviderFacebook));
  tolvex::adoptPlatformType(tolvex::kPlatformFacebook);
  user->updateMyProfile(answer);
  // The handler holds the record, so a refused login clears the profile that was filled here even
  // if the SDK has moved on to another record.
  TolvexPlatformAPI::login([user](bool succeeded) {
    if (succeeded) {
      tolvex::updateAccountInfoViewController();
    } else {
      user->clearUserProfile();
    }
  });
}

// TolvexManager::logout() calls this once the service has accepted the sign-out.
void TolvexFacebook::logout() {
  client().logOut();
  clearToken();
  TolvexLog::pushLog("[logout] finished logout");
}
