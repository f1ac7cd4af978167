#ifndef TOLVEX_BRIDGE_H
#define TOLVEX_BRIDGE_H

/** @file
 * The functions a game's scripts call. Texts are UTF-8; a null text counts as
 * empty. Returned texts are heap copies the caller releases with free().
 * Results of sign-in, purchases, banners and terms arrive later as messages
 * to the object "TolvexListener". Thread: every function is called on the
 * engine's main thread, the one that started the host, and returns there. */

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

/** A heap copy of the text (free() it); null for null. */
TOLVEX_EXPORT char* duplicateCString(const char* text);

/** Tells the SDK which screen is the game's root screen (the host's); call first. */
TOLVEX_EXPORT void iosSetGameRootViewController(void);
/** Initialises the SDK with the game key and a service mode (TOLVEX_MODE_*): the version banner, the lifecycle handlers, push registration. An empty key leaves it uninitialised. */
TOLVEX_EXPORT void iosInitSDK(const char* gameKey, int mode);
/** The cached service mode's name ("ALPHA", "BETA", "REAL"), "alpha" when none is cached; free() it. */
TOLVEX_EXPORT char* iosGetServiceMode(void);
/** Sets the service mode and caches its name (-1, 0, 1 only). */
TOLVEX_EXPORT void iosSetServiceMode(int mode);
/** Signs in with a platform type (TOLVEX_PLATFORM_*, or TOLVEX_LOGIN_AUTOMATIC); answers the type used. "didFinishedLogin" or "didFailedLogin" (text: the code) follows. */
TOLVEX_EXPORT int iosLogin(int platformType);
/** Signs in to link that platform to the signed-in account (checkLinked: only asks); answers the type used. "didFinishedLoginForLink" or "didFailedLogin" follows. */
TOLVEX_EXPORT int iosLoginForLink(int platformType, bool checkLinked);
/** Presents the SDK's login screen (Facebook, Google, Guest, Close). */
TOLVEX_EXPORT void iosShowLoginPopup(void);
/** Signs out; false when nobody is signed in. "didFinishedLogout" or "didFailedLogout" follows. */
TOLVEX_EXPORT bool iosLogout(void);
/** Clears the SDK's cache (the device identifier stays), sets the alpha mode and says so in an alert. */
TOLVEX_EXPORT void iosClearAllCacheData(void);
/** Shows an alert with the message and one OK button. */
TOLVEX_EXPORT void iosShowAlert(const char* message);
/** Tells the SDK the orientation the game uses. */
TOLVEX_EXPORT void iosSetScreenOrientation(int orientation);
/** The user record as JSON (tokens included; the log masks them), "" when nobody signed in; free() it. */
TOLVEX_EXPORT char* iosGetUser(void);
/** Presents the logo screen; "didFinishedShowLogo" follows. */
TOLVEX_EXPORT void iosShowLogoPopup(bool fixedRotation);
/** Presents the SDK's log screen (reload, clear, mail, close). */
TOLVEX_EXPORT void iosShowLogViewer(void);
/** Presents the account-information screen; later SDK screens come over it. */
TOLVEX_EXPORT void iosShowAccountInfo(void);
/** Schedules a local notification delaySeconds from now (a null message schedules nothing). */
TOLVEX_EXPORT void iosSendLocalPushNotification(int delaySeconds, const char* message);
/** The same with a sound (null: silent). */
TOLVEX_EXPORT void iosSendLocalPushNotificationWithSound(int delaySeconds, const char* message, const char* soundName);
/** Buys a product; "didFinishedBilling" (text: TOLVEX_BILLING_*) follows. */
TOLVEX_EXPORT void iosPurchaseItem(const char* productIdentifier);
/** After "didFinishedLoginForLink": lets the player choose which account to keep; the usual sign-in messages follow. */
TOLVEX_EXPORT void iosShowLinkResult(void);
/** Asks which identities are linked; "didFinishedGetAccountLinkStatus" follows (iosGetUser then shows them). */
TOLVEX_EXPORT void iosGetAccountLinkStatus(void);
/** Shows the banners of a placement ("main", "login", ...); "didFinishedBanner" (text: the name) follows, "didReceivedBannerLink" for a touch that links into the game. */
TOLVEX_EXPORT void iosShowBanner(const char* bannerName);
/** Presents the banner test screen. */
TOLVEX_EXPORT void iosShowBannerTestPopup(void);
/** Presents the customer-support pages. */
TOLVEX_EXPORT void iosShowSupportView(void);
/** Presents the terms screen; "didAgreedTerms" follows (at once when agreed before). */
TOLVEX_EXPORT void iosShowAgreementView(void);
/** Writes the text to the SDK log as one line, unchanged ("%" included). */
TOLVEX_EXPORT void iosPushLog(const char* text);
/** Puts back the sign-in from before a link check. */
TOLVEX_EXPORT void iosRestoreLogin(void);

#ifdef __cplusplus
}
#endif

#endif
