// The functions the game's scripts call; each converts its arguments and
// calls the SDK. No exception leaves them.
#include "tolvex/tolvex_bridge.h"

#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "TolvexCText.h"
#include "billing/TolvexBilling.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/TolvexUser.h"
#include "tolvex/platform/host.h"
#include "ui/AccountInfoViewController.h"
#include "ui/LogViewController.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

using tolvex::bridge::copyForCaller;
using tolvex::bridge::guarded;
using tolvex::bridge::guardedVoid;
using tolvex::bridge::optionalTextFromC;
using tolvex::bridge::textFromC;

namespace {

// The engine's root screen.
tolvex::ScreenRef engineRootViewController() { return tolvex::host().rootScreen(); }

// Maps a mode to the text kept under the "servicemode" cache key, which iosGetServiceMode hands
// back to scripts. The null for an unknown mode tells iosSetServiceMode to leave the stored name
// alone.
const char* serviceModeCacheName(int mode) {
  switch (mode) {
    case tolvex::kServiceModeReal:
      return "REAL";
    case tolvex::kServiceModeBeta:
      return "BETA";
    case tolvex::kServiceModeAlpha:
      return "ALPHA";
    default:
      return nullptr;
  }
}

// Asks the player how to go on after a link sign-in and starts the next sign-in from the answer. A
// linked user picks between two accounts; an unlinked one confirms or declines the link. Without a
// user nothing is shown.
void showLinkDecision() {
  const auto user = TolvexSDK::getUser();
  if (!user) return;
  TolvexSDK& sdk = TolvexSDK::sharedManager();
  TolvexLog::pushLog("didFinishedLoginForLink - user.isLinked : %d", user->isLinked() ? 1 : 0);
  if (user->isLinked()) {
    // Has to come before the labels: currentAccount reads this name back, and the alert's callback
    // turns it into a platform type.
    sdk.setCurPlatformName(TolvexSDK::getPlatformName(user->provider()));
    // The label doubles as the button title and as the key the callback compares. Platform name
    // "abc" with UID "42" gives "abc(42)"; missing parts leave "()".
    const std::string oldAccount = fmt::format("{}({})", tolvex::textOrEmpty(sdk.oldPlatformName()),
                                               tolvex::textOrEmpty(user->cachedPlatformUID()));
    const std::string currentAccount = fmt::format("{}({})", tolvex::textOrEmpty(sdk.curPlatformName()),
                                                   tolvex::textOrEmpty(user->platformUID()));
    // oldAccount is captured by copy, so the callback does not depend on this function's locals.
    // The platform names are read again from the manager when the button is pressed. If both
    // labels are equal, the comparison picks the old platform.
    TolvexUtil::showAlertController(
        "기존 연동 이력이 있는 계정입니다. 아래에서 로그인을 하시고자 하는 계정을 선택하십시요.", oldAccount,
        currentAccount, sdk.gameRootViewController(), [oldAccount](const std::string& chosen) {
          const TolvexSDK& current = TolvexSDK::sharedManager();
          TolvexSDK::Login(TolvexSDK::getPlatformType(chosen == oldAccount ? current.oldPlatformName()
                                                                           : current.curPlatformName()));
        });
    return;
  }
  TolvexUtil::showAlertController("기존 연동 이력이 없습니다. 계속 연동을 진행하시겠습니까?", "예", "아니오",
                                  sdk.gameRootViewController(), [](const std::string& chosen) {
                                    const TolvexSDK& current = TolvexSDK::sharedManager();
                                    // Must stay the same text as the first button title above; any
                                    // other answer signs in with the old platform. Agreeing
                                    // repeats the link for the manager's current platform type,
                                    // this time with checkLinked false.
                                    if (chosen == "예") {
                                      TolvexSDK::LoginForLink(current.platformType(), false);
                                    } else {
                                      TolvexSDK::Login(TolvexSDK::getPlatformType(current.oldPlatformName()));
                                    }
                                  });
}

}  // namespace

// Scripts' integers reach the SDK without translation, so the public C values and the SDK's
// constants must be equal; a change on one side alone stops the build here.
static_assert(TOLVEX_PLATFORM_NONE == tolvex::kPlatformNone && TOLVEX_PLATFORM_FACEBOOK == tolvex::kPlatformFacebook &&
              TOLVEX_PLATFORM_GOOGLE == tolvex::kPlatformGooglePlus && TOLVEX_PLATFORM_GUEST == tolvex::kPlatformGuest &&
              TOLVEX_PLATFORM_GAME_CENTER == tolvex::kPlatformGameCenter &&
              TOLVEX_LOGIN_AUTOMATIC == tolvex::kLoginAutomatic);
static_assert(TOLVEX_MODE_ALPHA == tolvex::kServiceModeAlpha && TOLVEX_MODE_BETA == tolvex::kServiceModeBeta &&
              TOLVEX_MODE_REAL == tolvex::kServiceModeReal);
static_assert(TOLVEX_LOGIN_FAILED_NO_NETWORK == tolvex::kLoginErrorNoNetwork &&
              TOLVEX_LOGIN_FAILED_NO_ANSWER == tolvex::kLoginErrorNoAnswer);
static_assert(TOLVEX_BILLING_SUCCEEDED == tolvex::kBillingSucceeded &&
              TOLVEX_BILLING_RESTORED == tolvex::kBillingSucceededRestore &&
              TOLVEX_BILLING_FAILED == tolvex::kBillingFailed && TOLVEX_BILLING_CANCELED == tolvex::kBillingCanceled);

extern "C" {

// Copies the bytes as they are, with no UTF-8 repair; "abc" takes 4 bytes with its terminator.
// Null gives null, and so does a failed allocation, where copyForCaller would abort.
char* duplicateCString(const char* text) {
  if (text == nullptr) return nullptr;
  const std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

void iosSetGameRootViewController(void) {
  guardedVoid(__func__, [] {
    // With no root screen, the one the SDK already holds stays in place.
    if (const auto root = engineRootViewController()) TolvexSDK::setGameRootViewController(root);
  });
}

void iosInitSDK(const char* gameKey, int mode) {
  // The text is converted inside the guard, so an exception from that is stopped too. A null key
  // arrives as an empty text, and the mode is passed on unchecked.
  guardedVoid(__func__, [&] { TolvexSDK::initSDK(textFromC(gameKey), mode, engineRootViewController(), nullptr); });
}

char* iosGetServiceMode(void) {
  // The cast fixes the guard's result type as char*; a bare nullptr would deduce std::nullptr_t,
  // which the body's char* cannot convert to. Callers get null only when an exception was stopped.
  return guarded(__func__, static_cast<char*>(nullptr), [] {
    const auto value = TolvexUtil::getCacheData("servicemode");
    const tolvex::OptString text = value ? tolvex::OptString(TolvexUtil::textValue(*value)) : std::nullopt;
    TolvexLog::pushLog("[iosGetServiceMode] serviceMode : %@", text);
    // A missing or empty cache entry answers "alpha".
    return copyForCaller(!tolvex::isEmpty(text) ? *text : std::string("alpha"));
  });
}

void iosSetServiceMode(int mode) {
  guardedVoid(__func__, [mode] {
    TolvexSDK::setServiceMode(mode);
    // An unknown mode still reaches the SDK above, but the cached name keeps its earlier value.
    if (const char* name = serviceModeCacheName(mode)) {
      TolvexUtil::setCacheData("servicemode", TolvexUtil::CacheValue(std::string(name)));
    }
  });
}

int iosLogin(int platformType) {
  // A stopped exception answers kPlatformNone, which is -1.
  return guarded(__func__, tolvex::kPlatformNone, [platformType] { return TolvexSDK::Login(platformType); });
}

int iosLoginForLink(int platformType, bool checkLinked) {
  return guarded(__func__, tolvex::kPlatformNone,
                 [=] { return TolvexSDK::LoginForLink(platformType, checkLinked); });
}

void iosShowLoginPopup(void) {
  guardedVoid(__func__, [] { TolvexSDK::ShowLoginPopup(); });
}

bool iosLogout(void) {
  // False also stands for an exception stopped by the guard.
  return guarded(__func__, false, [] { return TolvexSDK::Logout(); });
}

void iosClearAllCacheData(void) {
  guardedVoid(__func__, [] {
    TolvexUtil::clearAllCacheData();
    // This writes no "servicemode" entry itself; once the entry is gone, iosGetServiceMode falls
    // back to "alpha", in step with the mode set here.
    TolvexSDK::setServiceMode(tolvex::kServiceModeAlpha);
    TolvexUtil::showAlert("모든 케시 데이터 삭제 완료");
  });
}

void iosShowAlert(const char* message) {
  guardedVoid(__func__, [&] { TolvexUtil::showAlert(textFromC(message)); });
}

void iosSetScreenOrientation(int orientation) {
  guardedVoid(__func__, [orientation] {
    TolvexSDK::sharedManager().setScreenOrientation(orientation);
    TolvexLog::pushLog("[iosSetScreenOrientation] orientation : %d", orientation);
  });
}

char* iosGetUser(void) {
  return guarded(__func__, static_cast<char*>(nullptr), [] {
    TolvexLog::pushLog("[iosGetServiceMode] iosGetUser");
    const auto user = TolvexSDK::getUser();
    // No user, or a user without JSON, gives an empty text that still has to be freed; null is
    // left for a stopped exception.
    if (!user) return copyForCaller(std::string());
    const std::string json = user->toJSONString();
    if (json.empty()) return copyForCaller(std::string());
    // The log gets the masked form while the caller gets the full JSON. The lambda refers to the
    // local user, so it must not be kept beyond this function.
    TolvexLog::pushLog("[iosGetServiceMode] User Profile : %@",
                       tolvex::deferred([&] { return user->toMaskedJSONString(); }));
    return copyForCaller(json);
  });
}

void iosShowLogoPopup(bool fixedRotation) {
  guardedVoid(__func__, [fixedRotation] { TolvexSDK::ShowLogoPopup(fixedRotation); });
}

void iosShowLogViewer(void) {
  guardedVoid(__func__, [] {
    // Nothing is presented when no viewer could be created.
    if (const auto logViewer = LogViewController::create()) logViewer->presentOn(engineRootViewController(), true);
  });
}

void iosShowAccountInfo(void) {
  guardedVoid(__func__, [] { AccountInfoViewController::presentOnGameRoot(); });
}

void iosSendLocalPushNotification(int delaySeconds, const char* message) {
  guardedVoid(__func__, [&] {
    // A null message reaches the SDK as no value, "" as an empty text.
    TolvexSDK::SendLocalPushNotification(static_cast<double>(delaySeconds), optionalTextFromC(message));
  });
}

void iosSendLocalPushNotificationWithSound(int delaySeconds, const char* message, const char* soundName) {
  guardedVoid(__func__, [&] {
    TolvexSDK::SendLocalPushNotification(static_cast<double>(delaySeconds), optionalTextFromC(message),
                                         optionalTextFromC(soundName));
  });
}

void iosPurchaseItem(const char* productIdentifier) {
  guardedVoid(__func__, [&] { TolvexBilling::purchaseItem(textFromC(productIdentifier)); });
}

void iosShowLinkResult(void) {
  guardedVoid(__func__, [] { showLinkDecision(); });
}

void iosGetAccountLinkStatus(void) {
  guardedVoid(__func__, [] { TolvexSDK::GetAccountLinkStatus(); });
}

void iosShowBanner(const char* bannerName) {
  guardedVoid(__func__, [&] {
    const std::string name = textFromC(bannerName);
    // Logged before the call, so the request is recorded even if showing the banner throws.
    TolvexLog::pushLog("iosShowBanner - name : %s", name);
    TolvexSDK::ShowBanner(name);
  });
}

void iosShowBannerTestPopup(void) {
  guardedVoid(__func__, [] {
    TolvexLog::pushLog("iosShowBannerTestPopup");
    TolvexSDK::ShowBannerTestPopup();
  });
}

void iosShowSupportView(void) {
  guardedVoid(__func__, [] {
    TolvexLog::pushLog("iosShowSupportView");
    TolvexSDK::ShowSupportView();
  });
}

void iosShowAgreementView(void) {
  guardedVoid(__func__, [] {
    TolvexLog::pushLog("iosShowAgreementView");
    TolvexSDK::ShowAgreementView();
  });
}

void iosPushLog(const char* text) {
  // Script text goes through pushLogText rather than pushLog, whose first argument is a format, so
  // a "%@" in it is not passed as one.
  guardedVoid(__func__, [&] { TolvexLog::pushLogText(textFromC(text)); });
}

void iosRestoreLogin(void) {
  guardedVoid(__func__, [] { TolvexSDK::RestoreLogin(); });
}

}  // extern "C"
