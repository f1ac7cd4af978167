/*
 * Connects the Google sign-in client to the facade and turns its answers into the SDK's sign-in.
 * configureGoogleSignIn, called by initSDK, hands the client callbacks that forward to the
 * singleton's methods. A successful answer fills the current user record, switches the platform
 * type to Google Plus and then starts the service login, whose result decides whether the profile
 * stays. A failure reported by the client ends the attempt with a null login event.
 */
#include <fmt/format.h>

#include "account/TolvexManager.h"
#include "account/TolvexPlatformAPI.h"
#include "core/TolvexGoogleSignIn.h"
#include "runtime/TolvexPlatformTypes.h"
#include "runtime/TolvexRuntime.h"
#include "runtime/SdkState.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/TolvexUser.h"
#include "tolvex/platform/host.h"
#include "util/TolvexLog.h"
#include "util/TolvexMask.h"
#include "util/TolvexPlatformTypeCache.h"

namespace {

// Gives a log text of the form "<LoginView: 0x7f10>", identifier and address, so two screens of
// the same kind can be told apart; an absent screen gives "(null)".
std::string describe(const tolvex::ScreenRef& screen) {
  return screen ? fmt::format("<{}: {}>", screen->identifier(), static_cast<const void*>(screen.get()))
                : std::string("(null)");
}

}  // namespace

namespace tolvex {

void configureGoogleSignIn() {
  platform::GoogleSignInCallbacks callbacks;
  // The callbacks capture nothing and look the singleton up when they run, so they hold no pointer
  // that could go stale.
  callbacks.didSignIn = [](const auto& user, const auto& error) {
    TolvexSDK::sharedManager().signInDidSignInForUser(user, error);
  };
  callbacks.didDisconnect = [](const auto& user, const auto& error) {
    TolvexSDK::sharedManager().signInDidDisconnectWithUser(user, error);
  };
  callbacks.signInWillDispatch = [](const auto& error) { TolvexSDK::sharedManager().signInWillDispatch(error); };
  callbacks.presentScreen = [](const auto& screen) { TolvexSDK::sharedManager().signInPresentViewController(screen); };
  callbacks.dismissScreen = [](const auto& screen) { TolvexSDK::sharedManager().signInDismissViewController(screen); };
  host().google().configure(settings().googleClientID, true, std::move(callbacks));
}

}  // namespace tolvex

void TolvexSDK::signInDidSignInForUser(const std::optional<tolvex::platform::GoogleUser>& signedIn,
                                       const std::optional<std::string>& error) {
  // An answer with neither error nor user counts as a failure too and is logged as "no user". The
  // return comes before the user record is touched, so the previous identity stays.
  if (error || !signedIn) {
    TolvexLog::pushLog("[login] google login is failed.(%@)", error.value_or("no user"));
    TolvexManager::excuteLoginEvent(nullptr);
    return;
  }
  TolvexLog::pushLog("[login] google is logined");
  TolvexLog::pushLog("[login] google accessToken : %@", tolvex::maskSecret(signedIn->accessToken));
  const auto user = tolvex::state().userInfo;
  if (user) {
    // Comes before the setters, so nothing of an earlier identity mixes with the new one and the
    // clearing cannot undo what they store.
    user->clearUserProfile();
    user->setProvider(std::string(tolvex::kProviderGooglePlus));
    user->updateToken(signedIn->accessToken);
    tolvex::adoptPlatformType(tolvex::kPlatformGooglePlus);
    user->setUid(signedIn->userID);
    user->setName(signedIn->name);
    user->setEmail(signedIn->email);
    user->setAccessToken(signedIn->accessToken);
    user->setRefreshToken(signedIn->refreshToken);
  }
  // The lambda holds its own reference to the record filled above, so the outcome applies to that
  // record even if setUserInfo installs another while the request is under way.
  TolvexPlatformAPI::login([user](bool succeeded) {
    if (!user) return;
    if (succeeded) {
      TolvexLog::pushLog("didSignInForUser - user : %@", tolvex::deferred([&] { return user->toMaskedJSONString(); }));
      updateAccountInfoViewController();
    } else {
      // The service refused the identity, so the profile filled in before the request is taken out
      // again.
      user->clearUserProfile();
    }
  });
}

// Only an error is logged; the SDK's own sign-in state is left as it is.
void TolvexSDK::signInDidDisconnectWithUser(const std::optional<tolvex::platform::GoogleUser>& /*user*/,
                                            const std::optional<std::string>& error) {
  if (error) TolvexLog::pushLog("didDisconnectWithUser - error : %@", *error);
}

void TolvexSDK::signInWillDispatch(const std::optional<std::string>& error) {
  TolvexLog::pushLog("[signInWillDispatch] error : %@", error);
  // Without an error the sign-in is just starting and its outcome comes through
  // signInDidSignInForUser. With one, the attempt ends here.
  if (error) TolvexManager::excuteLoginEvent(nullptr);
}

void TolvexSDK::signInPresentViewController(const tolvex::ScreenRef& viewController) {
  TolvexLog::pushLog("[signIn] presentViewController - viewController : %@", describe(viewController));
  tolvex::host().screens().present(tolvex::state().gameRootViewController, viewController, true);
}

void TolvexSDK::signInDismissViewController(const tolvex::ScreenRef& viewController) {
  TolvexLog::pushLog("[signIn] dismissViewController - viewController : %@", describe(viewController));
  // That screen only: the root may have shown another since.
  tolvex::host().screens().dismiss(viewController, true);
}
