/*
 * Runs sign-ins and sign-outs by platform type. A login settles which type to use, then calls
 * excuteLogin at once or after a delay on the host's run loop; excuteLogin starts the guest,
 * Google or Facebook sign-in. A sign-out goes by the cached platform type, not by the user record.
 * The calls return before the service has answered, so their return values say nothing about the
 * outcome.
 */
#include "account/TolvexFacebook.h"
#include "account/TolvexGooglePlus.h"
#include "account/TolvexManager.h"
#include "account/TolvexPlatformAPI.h"
#include "tolvex/TolvexUser.h"
#include "runtime/TolvexEvents.h"
#include "runtime/TolvexPlatformTypes.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/platform/host.h"
#include "util/TolvexLog.h"
#include "util/TolvexPlatformTypeCache.h"

namespace {

// Time given to push registration so that the login can carry the push key.
constexpr double kLoginDelaySeconds = 2.0;

// The types excuteLogin signs in with; their sign-ins end in excuteLoginEvent.
bool signsIn(std::int32_t platformType) {
  return platformType == tolvex::kPlatformGuest || platformType == tolvex::kPlatformGooglePlus ||
         platformType == tolvex::kPlatformFacebook;
}

}  // namespace

std::int32_t TolvexManager::login(std::int32_t platformType) {
  const auto cached = tolvex::cachedPlatformType();
  const bool automatic = platformType == tolvex::kLoginAutomatic;
  if (automatic) {
    // Without a usable cached type an automatic login answers kPlatformNone, and the excuteLogin
    // scheduled for it starts no sign-in.
    platformType = cached && *cached != tolvex::kPlatformNone ? *cached : tolvex::kPlatformNone;
  } else if (signsIn(platformType)) {
    tolvex::resetPlatformTypeForSignIn();
  } else {
    // Nothing will end this login: the reset is written now.
    tolvex::adoptPlatformType(tolvex::kPlatformNone);
  }
  TolvexLog::pushLog("[login] type : %d", platformType);

  bool waitForPushToken = false;
  if (const auto user = tolvex::state().userInfo) {
    TolvexLog::pushLog("[login] user : %@", tolvex::deferred([&] { return user->toMaskedJSONString(); }));
    if (tolvex::isEmpty(user->pushToken())) {
      TolvexLog::pushLog("[login] pushToken is null.");
      waitForPushToken = true;
    }
  }
  // Only an explicit login that is not short of a push token starts at once. An automatic one
  // waits the 2 seconds even when the token is there.
  if (!automatic && !waitForPushToken) {
    excuteLogin(platformType);
    return platformType;
  }
  TolvexLog::pushLog("[login] isAuto : %d", 1);
  // Only the type is captured. The guest sign-in reads the user record when the delay is over, so
  // a push token stored in the meantime goes out with the request.
  tolvex::host().runLoop().postAfter(kLoginDelaySeconds, [platformType] { excuteLogin(platformType); });
  return platformType;
}

void TolvexManager::excuteLogin(std::int32_t platformType) {
  switch (platformType) {
    case tolvex::kPlatformGuest:
      loginGuest();
      break;
    case tolvex::kPlatformGooglePlus:
      TolvexGooglePlus().login();
      break;
    case tolvex::kPlatformFacebook:
      TolvexFacebook::create()->login();
      break;
    default:
      break;
  }
}

void TolvexManager::loginGuest() {
  const auto user = tolvex::state().userInfo;
  if (!user) return;
  // The old profile goes first, so that no other account's details are sent under the guest
  // provider.
  user->clearUserProfile();
  user->setProvider(std::string(tolvex::kProviderGuest));
  // On an answered login this completion runs before excuteLoginEvent, so the guest type is
  // adopted before settlePlatformType is called there. The captured pointer keeps the record alive
  // until then.
  TolvexPlatformAPI::login([user](bool succeeded) {
    if (succeeded) {
      tolvex::adoptPlatformType(tolvex::kPlatformGuest);
    } else {
      user->clearUserProfile();
    }
  });
}

bool TolvexManager::logout() {
  const auto cached = tolvex::cachedPlatformType();
  // No cached type counts as kPlatformNone, which ends in didFailedLogout without a request.
  const std::int32_t type = cached.value_or(tolvex::kPlatformNone);
  TolvexLog::pushLog("[logout] type : %d", type);
  switch (type) {
    case tolvex::kPlatformGuest:
      TolvexPlatformAPI::logout({});
      return true;
    case tolvex::kPlatformGooglePlus:
      // The Google session is ended only once the service has accepted the logout; after a refusal
      // it is left as it is. Facebook follows the same order, and a guest has no second step.
      TolvexPlatformAPI::logout([](bool succeeded) {
        if (succeeded) TolvexGooglePlus().logout();
      });
      return true;
    case tolvex::kPlatformFacebook:
      TolvexPlatformAPI::logout([](bool succeeded) {
        if (succeeded) TolvexFacebook::create()->logout();
      });
      return true;
    default:
      tolvex::raiseEvent(&TolvexSDKDelegate::didFailedLogout);
      TolvexLog::pushLog("[logout] platform type is none.");
      return true;
  }
}
