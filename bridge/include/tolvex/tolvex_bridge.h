#ifndef TOLVEX_BRIDGE_H
#define TOLVEX_BRIDGE_H

/** The functions a game's scripts call. Texts are UTF-8; a null text counts as
 * empty. Returned texts are heap copies the caller releases with free().
 * Results of sign-in, purchases, banners and terms arrive later as messages
 * to the object "TolvexListener". Call from the main thread only. */

#include <stdbool.h>

#include "tolvex/tolvex_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Platform types, for iosLogin and iosLoginForLink. */
enum {
  TOLVEX_PLATFORM_NONE = -1,
  TOLVEX_PLATFORM_FACEBOOK = 0,
  TOLVEX_PLATFORM_GOOGLE = 1,
  TOLVEX_PLATFORM_GUEST = 1000,
  TOLVEX_PLATFORM_GAME_CENTER = 1002,
  /** Not a platform: signs in again with the platform used last time. */
  TOLVEX_LOGIN_AUTOMATIC = 10000
};

/** Service modes, for iosInitSDK and iosSetServiceMode. The log is off in the real mode. */
enum { TOLVEX_MODE_ALPHA = -1, TOLVEX_MODE_BETA = 0, TOLVEX_MODE_REAL = 1 };

/** The text of "didFailedLogin": these two, or the service's own code. */
enum { TOLVEX_LOGIN_FAILED_NO_NETWORK = -1000, TOLVEX_LOGIN_FAILED_NO_ANSWER = -1002 };

/** The text of "didFinishedBilling". */
enum {
  TOLVEX_BILLING_SUCCEEDED = 0,
  TOLVEX_BILLING_RESTORED = 1,
  TOLVEX_BILLING_FAILED = -1,
  TOLVEX_BILLING_CANCELED = -2
};

TOLVEX_EXPORT char* duplicateCString(const char* text);

TOLVEX_EXPORT void iosSetGameRootViewController(void);
TOLVEX_EXPORT void iosInitSDK(const char* gameKey, int mode);
TOLVEX_EXPORT char* iosGetServiceMode(void);
TOLVEX_EXPORT void iosSetServiceMode(int mode);
TOLVEX_EXPORT int iosLogin(int platformType);
TOLVEX_EXPORT int iosLoginForLink(int platformType, bool checkLinked);
TOLVEX_EXPORT void iosShowLoginPopup(void);
TOLVEX_EXPORT bool iosLogout(void);
TOLVEX_EXPORT void iosClearAllCacheData(void);
TOLVEX_EXPORT void iosShowAlert(const char* message);
TOLVEX_EXPORT void iosSetScreenOrientation(int orientation);
TOLVEX_EXPORT char* iosGetUser(void);
TOLVEX_EXPORT void iosShowLogoPopup(bool fixedRotation);
TOLVEX_EXPORT void iosShowLogViewer(void);
TOLVEX_EXPORT void iosShowAccountInfo(void);
TOLVEX_EXPORT void iosSendLocalPushNotification(int delaySeconds, const char* message);
TOLVEX_EXPORT void iosSendLocalPushNotificationWithSound(int delaySeconds, const char* message, const char* soundName);
TOLVEX_EXPORT void iosPurchaseItem(const char* productIdentifier);
TOLVEX_EXPORT void iosShowLinkResult(void);
TOLVEX_EXPORT void iosGetAccountLinkStatus(void);
TOLVEX_EXPORT void iosShowBanner(const char* bannerName);
TOLVEX_EXPORT void iosShowBannerTestPopup(void);
TOLVEX_EXPORT void iosShowSupportView(void);
TOLVEX_EXPORT void iosShowAgreementView(void);
TOLVEX_EXPORT void iosPushLog(const char* text);
TOLVEX_EXPORT void iosRestoreLogin(void);

#ifdef __cplusplus
}
#endif

#endif
