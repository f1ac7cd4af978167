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
/// operation; the instance answers the fields. Thread: every operation is
/// called on the game's main thread, and every event is raised there.
class TOLVEX_EXPORT TolvexSDK {
 public:
/// The singleton, made on first use (thread-safely); it lives until the process ends.
  static TolvexSDK& sharedManager();

  /// @name Configuration
  /// @{

  /// Initialises the SDK. Ignored when the root screen is absent or the game
  /// key empty; an absent delegate keeps the current one.
  static void initSDK(const std::string& gameKey, std::int32_t mode, const tolvex::ScreenRef& rootViewController,
                      const std::shared_ptr<TolvexSDKDelegate>& delegate);
/// The service mode: -1 alpha, 0 beta, 1 real.
  static std::int32_t getServiceMode();
/// Sets the service mode (a mode outside -1, 0, 1 gives the empty base URL).
  static void setServiceMode(std::int32_t mode);
  /// The service endpoint of the current mode; empty for a mode outside -1, 0, 1.
  static std::string getPlatformBaseUrl();
/// The game key given to initSDK; absent before.
  static const tolvex::OptString& getGameKey();
  /// The current user record; never absent.
  static std::shared_ptr<TolvexUser> getUser();
/// The device record the account requests send; never absent.
  static std::shared_ptr<TolvexDevice> getDevice();
/// Sets the receiver of the SDK's events.
  static void setDelgate(const std::shared_ptr<TolvexSDKDelegate>& delegate);
/// The screen the SDK presents its own screens on.
  static tolvex::ScreenRef getGameRootViewController();
/// Sets the screen the SDK presents its own screens on.
  static void setGameRootViewController(const tolvex::ScreenRef& screen);
/// Makes a presented screen the presenter of the next SDK screens, keeping the current one (one level) for restoreGameRootViewController.
  static void replacGameRootViewController(const tolvex::ScreenRef& screen);
/// Gives the presenter role back to the screen kept by replacGameRootViewController.
  static void restoreGameRootViewController();
/// The account-information screen a later sign-in refreshes; none clears it.
  static void setAccountInfoViewController(const tolvex::ScreenRef& screen);
/// Refreshes the account-information screen's controls, when one is set.
  static void updateAccountInfoViewController();
/// Forgets the sign-in: platform type -1 (also in the cache), the user record cleared.
  static void clearPlatformInfo();
/// Reads the build number from res.bundle/version (0 without the file).
  static void setVersion();
/// Sets the SDK version and writes the version banner to the log.
  static void showSDKVersionInfo();
/// Registers the application lifecycle handlers (each call adds a set).
  static void addObservers();
/// Starts push registration; the token arrives through applicationDidRegisterForRemoteNotificationsWithDeviceToken.
  static void initPush();
/// Does nothing: the SDK lives as long as the process.
  static void exitSDK();
  /// @}

  /// @name Platform names and types
  /// @{
/// The name of the current platform type ("Guest", "Facebook", "Google Plus", "Game Center"), else "Not yet logined.".
  static std::string getPlatformName();
/// The name of a provider code ("1" Guest, "3" Facebook, "5" Google Plus), else "Not yet logined.".
  static std::string getPlatformName(const tolvex::OptString& providerCode);
/// The platform type of a platform name (exact, case-sensitive), else -1.
  static std::int32_t getPlatformType(const tolvex::OptString& name);
/// The platform type of a provider code ("1", "3", "5"), else -1.
  static std::int32_t getPlatformTypeForProvider(const tolvex::OptString& providerCode);
  /// @}

  /// @name Application lifecycle
  /// @{
/// The application's launch options, by key ("UIApplicationLaunchOptionsRemoteNotificationKey": a notification that launched it).
  using LaunchOptions = std::map<std::string, tolvex::JSON>;
/// The launch hook: registers the screens, runs the Facebook client's launch hook and keeps a notification that launched the application, routed as opened once the SDK is initialised.
  static void didFinishLaunching(const LaunchOptions* launchOptions);
  /// Routes a URL opened into the application to the sign-in client it belongs to.
  static bool applicationOpenURL(const std::string& url, const std::string& sourceApplication,
                                 const tolvex::JSON& annotation);
/// The system's push registration answered: the token (logged masked) goes to push registration.
  static void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>& deviceToken);
/// A remote notification arrived: routed by its payload while the application is not active.
  static void applicationDidReceiveRemoteNotification(const tolvex::JSON& payload);
/// The user opened a local notification.
  static void applicationDidReceiveLocalNotification(const tolvex::JSON& notification);
/// A remote notification arrived and the system shows it; only logged.
  static void applicationWillPresentRemoteNotification(const tolvex::JSON& payload);
/// The player opened a remote notification the system showed: routed.
  static void applicationDidOpenRemoteNotification(const tolvex::JSON& payload);
/// The application went to the background: appState 2 at once.
  static void applicationDidEnterBackground();
/// The application comes back: appState 0 one second later.
  static void applicationWillEnterForeground();
/// The application became active: appState 0 one second later.
  static void applicationDidBecomeActive();
  /// @}

  /// @name Account
  /// @{

  /// Signs in with a platform type (tolvex::kPlatform*, or kLoginAutomatic);
  /// answers the type it will use. The outcome arrives as an event.
  static std::int32_t Login(std::int32_t platformType);
/// Signs in to link another identity to the signed-in account (checkLinked: only asks whether it is linked); answers the type it will use. The outcome arrives as didFinishedLoginForLink or didFailedLogin.
  static std::int32_t LoginForLink(std::int32_t platformType, bool checkLinked);
/// Signs out; false when nobody is signed in. The outcome arrives as didFinishedLogout or didFailedLogout.
  static bool Logout();
/// Asks the service which identities are linked; didFinishedGetAccountLinkStatus follows.
  static void GetAccountLinkStatus();
/// Puts back the user record of the last sign-in before a link check.
  static void RestoreLogin();
  /// @}

  /// @name Screens and features
  /// @{
/// Presents the login screen "LoginView" on the game's root screen.
  static void ShowLoginPopup();
/// Presents the logo screen; didFinishedShowLogo follows when it has shown.
  static void ShowLogoPopup(bool fixedRotation);
/// Shows the banners of a placement in order; didFinishedBanner (with the name) follows.
  static void ShowBanner(const std::string& bannerName);
/// Presents the banner test screen.
  static void ShowBannerTestPopup();
/// Presents the customer-support pages.
  static void ShowSupportView();
/// Presents the terms screen, or raises didAgreedTerms at once when they were agreed to.
  static void ShowAgreementView();
/// Buys a product of the store; didFinishedBilling follows (0 verified, -1 failed, -2 cancelled, 1 restored).
  static void PurchaseItem(const std::string& productIdentifier);
/// Schedules a local notification delaySeconds from now.
  static void SendLocalPushNotification(double delaySeconds, const tolvex::OptString& message);
/// Schedules a local notification with a sound (absent: silent).
  static void SendLocalPushNotification(double delaySeconds, const tolvex::OptString& message,
                                        const tolvex::OptString& soundName);
  /// @}

  /// @name Google sign-in client callbacks
  /// @{
/// The Google client finished a sign-in: the user, or the error.
  void signInDidSignInForUser(const std::optional<tolvex::platform::GoogleUser>& user,
                              const std::optional<std::string>& error);
/// The Google client disconnected a user.
  void signInDidDisconnectWithUser(const std::optional<tolvex::platform::GoogleUser>& user,
                                   const std::optional<std::string>& error);
/// The Google client is about to open its sign-in (or could not: the error).
  void signInWillDispatch(const std::optional<std::string>& error);
/// The Google client asks to present its sign-in screen.
  void signInPresentViewController(const tolvex::ScreenRef& viewController);
/// The Google client asks to dismiss its sign-in screen.
  void signInDismissViewController(const tolvex::ScreenRef& viewController);
  /// @}

  /// The mail composer of the log mail has finished: closes it.
  void mailComposeControllerDidFinish(tolvex::platform::MailResult result);

  /// @name Fields
  /// @{
/// The service mode.
  [[nodiscard]] std::int32_t serviceMode() const;
/// The platform type of the sign-in (-1: none).
  [[nodiscard]] std::int32_t platformType() const;
/// Sets the platform type.
  void setPlatformType(std::int32_t type);
/// The build number read from the version file.
  [[nodiscard]] std::int32_t versionNumber() const;
/// The SDK version ("0.8.6"), set by showSDKVersionInfo.
  [[nodiscard]] const tolvex::OptString& sdkVersion() const;
/// The orientation the game set (iosSetScreenOrientation).
  [[nodiscard]] std::int32_t screenOrientation() const;
/// Sets the orientation the game uses.
  void setScreenOrientation(std::int32_t orientation);
/// 0 active, 2 in the background.
  [[nodiscard]] std::int64_t appState() const;
/// The game key.
  [[nodiscard]] const tolvex::OptString& gameKey() const;
/// The device record.
  [[nodiscard]] std::shared_ptr<TolvexDevice> deviceInfo() const;
/// The user record.
  [[nodiscard]] std::shared_ptr<TolvexUser> userInfo() const;
/// Replaces the user record.
  void setUserInfo(std::shared_ptr<TolvexUser> user);
/// The snapshot RestoreLogin puts back.
  [[nodiscard]] std::shared_ptr<TolvexUser> userInfoBefore() const;
/// Replaces the snapshot.
  void setUserInfoBefore(std::shared_ptr<TolvexUser> user);
/// The presenter of the SDK's screens.
  [[nodiscard]] tolvex::ScreenRef gameRootViewController() const;
/// The presenter kept by replacGameRootViewController.
  [[nodiscard]] tolvex::ScreenRef gameRootViewControllerOriginal() const;
/// The account-information screen a sign-in refreshes.
  [[nodiscard]] tolvex::ScreenRef accountInfoViewController() const;
/// The receiver of the events.
  [[nodiscard]] std::shared_ptr<TolvexSDKDelegate> delegate() const;
/// Whether the sign-in under way links an identity.
  [[nodiscard]] bool isLoginLink() const;
/// Sets whether the sign-in links an identity.
  void setIsLoginLink(bool value);
/// Whether the link sign-in only checks.
  [[nodiscard]] bool isCheckLinked() const;
/// Sets whether the link sign-in only checks.
  void setIsCheckLinked(bool value);
/// The platform name signed in before a link.
  [[nodiscard]] const tolvex::OptString& oldPlatformName() const;
/// Sets the platform name signed in before a link.
  void setOldPlatformName(tolvex::OptString name);
/// The platform name of the link sign-in.
  [[nodiscard]] const tolvex::OptString& curPlatformName() const;
/// Sets the platform name of the link sign-in.
  void setCurPlatformName(tolvex::OptString name);
  /// @}

  /// Puts the SDK's state back to its values at start; for tests only.
  void resetForTesting();

/// One SDK per process: not copied.
  TolvexSDK(const TolvexSDK&) = delete;
/// Not assigned.
  TolvexSDK& operator=(const TolvexSDK&) = delete;

 private:
  TolvexSDK();
};
