#ifndef TOLVEX_BRIDGE_H
#define TOLVEX_BRIDGE_H

/* The functions a game's scripts call. Texts are UTF-8; a null text counts as
 * empty. Returned texts are heap copies the caller releases with free().
 * Results of sign-in, purchases, banners and terms arrive later as messages
 * to the object "TolvexListener". Call from the main thread only. */

#include <stdbool.h>

#include "tolvex/tolvex_export.h"

#ifdef __cplusplus
extern "C" {
#endif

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
