#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "TolvexUserProfile.h"

namespace sample {

// The game's way to the SDK: one operation per bridge function, some of them
// writing an SDK log line first, and the start-up sequence Init.
class TolvexBridge {
 public:
  TolvexBridge() = delete;

  // Clears every event, then initialises the SDK with the game key and the
  // service mode of TolvexSettings, then sets the screen orientation to 0.
  static void Init();
  // -1 for alpha, 0 for beta, 1 for real, in any letter case; -1 for anything else.
  [[nodiscard]] static int serviceModeFromName(std::string_view name);

  static void SetGameRootViewController();
  [[nodiscard]] static std::string GetServiceMode();
  static void SetServiceMode(int mode);
  // None when nobody is signed in or the record is not a JSON object.
  [[nodiscard]] static std::optional<TolvexUserProfile> GetUserProfile();
  // One SDK log line, as it is.
  static void Log(const std::string& text);
  static int Login(int platformType);
  static int LoginForLink(int platformType, bool checkLinked);
  static void ShowLoginPopup();
  static void RestoreLogin();
  static void ShowLogoPopup(bool fixedRotation);
  static bool Logout();
  static void SendLocalPushNotification(int delaySeconds, const std::string& message);
  static void SendLocalPushNotification(int delaySeconds, const std::string& message, const std::string& soundName);
  static void PurchaseItem(const std::string& productIdentifier);
  static void SetScreenOrientation(int orientation);
  static void ShowLogViewer();
  static void ShowAccountInfo();
  static void ClearAllCacheData();
  static void ShowAlert(const std::string& text);
  static void ShowLinkResult();
  static void GetAccountLinkStatus();
  static void ShowBanner(const std::string& bannerName);
  static void ShowBannerTestPopup();
  static void ShowSupportView();
  static void ShowAgreementView();

  // The text with the values of the user record's four credentials masked,
  // JSON or not, the rest as written.
  [[nodiscard]] static std::string maskCredentials(const std::string& text);
};

}  // namespace sample
