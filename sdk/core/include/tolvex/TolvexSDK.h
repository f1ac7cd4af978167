#pragma once

/// @file
/// The SDK's entry point for a C++ game (C++17 or later). Everything runs on
/// the game's main thread; start a host first (tolvex/TolvexHost.h).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvex/TolvexSDKDelegate.h"
#include "tolvex/TolvexTypes.h"
#include "tolvex/tolvex_export.h"

class TolvexDevice;
class TolvexUser;

namespace tolvex::platform {
struct GoogleUser;
enum class MailResult;
}  // namespace tolvex::platform

/// The SDK's single entry point: configuration, sign-in state and the flat set
/// of operations the game drives it with. Every operation is a class
/// operation; the instance answers the fields.
class TOLVEX_EXPORT TolvexSDK {
 public:
  static TolvexSDK& sharedManager();

  /// @name Configuration
  /// @{
  /// Initialises the SDK. Ignored when the root screen is absent or the game
  /// key empty; an absent delegate keeps the current one.
  static void initSDK(const std::string& gameKey, std::int32_t mode, const tolvex::ScreenRef& rootViewController,
                      const std::shared_ptr<TolvexSDKDelegate>& delegate);
  static std::int32_t getServiceMode();
  static void setServiceMode(std::int32_t mode);
  /// The service endpoint of the current mode; empty for a mode outside -1, 0, 1.
  static std::string getPlatformBaseUrl();
  static const tolvex::OptString& getGameKey();
  /// The current user record; never absent.
  static std::shared_ptr<TolvexUser> getUser();
  static std::shared_ptr<TolvexDevice> getDevice();
  static void setDelgate(const std::shared_ptr<TolvexSDKDelegate>& delegate);
  static tolvex::ScreenRef getGameRootViewController();
  static void setGameRootViewController(const tolvex::ScreenRef& screen);
  static void replacGameRootViewController(const tolvex::ScreenRef& screen);
  static void restoreGameRootViewController();
  static void setAccountInfoViewController(const tolvex::ScreenRef& screen);
  static void updateAccountInfoViewController();
  static void clearPlatformInfo();
  static void setVersion();
  static void showSDKVersionInfo();
  static void addObservers();
  static void initPush();
  static void exitSDK();
  /// @}

  /// @name Platform names and types
  /// @{
  static std::string getPlatformName();
  static std::string getPlatformName(const tolvex::OptString& providerCode);
  static std::int32_t getPlatformType(const tolvex::OptString& name);
  static std::int32_t getPlatformTypeForProvider(const tolvex::OptString& providerCode);
  /// @}

  /// @name Application lifecycle
  /// @{
  using LaunchOptions = std::map<std::string, tolvex::JSON>;
  static void didFinishLaunching(const LaunchOptions* launchOptions);
  /// Routes a URL opened into the application to the sign-in client it belongs to.
  static bool applicationOpenURL(const std::string& url, const std::string& sourceApplication,
                                 const tolvex::JSON& annotation);
  static void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>& deviceToken);
  static void applicationDidReceiveRemoteNotification(const tolvex::JSON& payload);
  static void applicationDidReceiveLocalNotification(const tolvex::JSON& notification);
  /// A remote notification arrived and the system shows it; only logged.
  static void applicationWillPresentRemoteNotification(const tolvex::JSON& payload);
  /// The player opened a remote notification the system showed: routed.
  static void applicationDidOpenRemoteNotification(const tolvex::JSON& payload);
  static void applicationDidEnterBackground();
  static void applicationWillEnterForeground();
  static void applicationDidBecomeActive();
  /// @}

  /// @name Account
  /// @{
  /// Signs in with a platform type (tolvex::kPlatform*, or kLoginAutomatic);
  /// answers the type it will use. The outcome arrives as an event.
  static std::int32_t Login(std::int32_t platformType);
  static std::int32_t LoginForLink(std::int32_t platformType, bool checkLinked);
  static bool Logout();
  static void GetAccountLinkStatus();
  static void RestoreLogin();
  /// @}

  /// @name Screens and features
  /// @{
  static void ShowLoginPopup();
  static void ShowLogoPopup(bool fixedRotation);
  static void ShowBanner(const std::string& bannerName);
  static void ShowBannerTestPopup();
  static void ShowSupportView();
  static void ShowAgreementView();
  static void PurchaseItem(const std::string& productIdentifier);
  // A missing message schedules nothing; a missing sound name is silence.
  static void SendLocalPushNotification(double delaySeconds, const tolvex::OptString& message);
  static void SendLocalPushNotification(double delaySeconds, const tolvex::OptString& message,
                                        const tolvex::OptString& soundName);
  /// @}

  /// @name Google sign-in client callbacks
  /// @{
  void signInDidSignInForUser(const std::optional<tolvex::platform::GoogleUser>& user,
                              const std::optional<std::string>& error);
  void signInDidDisconnectWithUser(const std::optional<tolvex::platform::GoogleUser>& user,
                                   const std::optional<std::string>& error);
  void signInWillDispatch(const std::optional<std::string>& error);
  void signInPresentViewController(const tolvex::ScreenRef& viewController);
  void signInDismissViewController(const tolvex::ScreenRef& viewController);
  /// @}

  /// The mail composer of the log mail has finished: closes it.
  void mailComposeControllerDidFinish(tolvex::platform::MailResult result);

  /// @name Fields
  /// @{
  [[nodiscard]] std::int32_t serviceMode() const;
  [[nodiscard]] std::int32_t platformType() const;
  void setPlatformType(std::int32_t type);
  [[nodiscard]] std::int32_t versionNumber() const;
  [[nodiscard]] const tolvex::OptString& sdkVersion() const;
  [[nodiscard]] std::int32_t screenOrientation() const;
  void setScreenOrientation(std::int32_t orientation);
  [[nodiscard]] std::int64_t appState() const;
  [[nodiscard]] const tolvex::OptString& gameKey() const;
  [[nodiscard]] std::shared_ptr<TolvexDevice> deviceInfo() const;
  [[nodiscard]] std::shared_ptr<TolvexUser> userInfo() const;
  void setUserInfo(std::shared_ptr<TolvexUser> user);
  [[nodiscard]] std::shared_ptr<TolvexUser> userInfoBefore() const;
  void setUserInfoBefore(std::shared_ptr<TolvexUser> user);
  [[nodiscard]] tolvex::ScreenRef gameRootViewController() const;
  [[nodiscard]] tolvex::ScreenRef gameRootViewControllerOriginal() const;
  [[nodiscard]] tolvex::ScreenRef accountInfoViewController() const;
  [[nodiscard]] std::shared_ptr<TolvexSDKDelegate> delegate() const;
  [[nodiscard]] bool isLoginLink() const;
  void setIsLoginLink(bool value);
  [[nodiscard]] bool isCheckLinked() const;
  void setIsCheckLinked(bool value);
  [[nodiscard]] const tolvex::OptString& oldPlatformName() const;
  void setOldPlatformName(tolvex::OptString name);
  [[nodiscard]] const tolvex::OptString& curPlatformName() const;
  void setCurPlatformName(tolvex::OptString name);
  /// @}

  /// Puts the SDK's state back to its values at start; for tests only.
  void resetForTesting();

  TolvexSDK(const TolvexSDK&) = delete;
  TolvexSDK& operator=(const TolvexSDK&) = delete;

 private:
  TolvexSDK();
};
