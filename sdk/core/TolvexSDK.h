/*
 * Gives the game static calls for configuration, sign-in, screens and notifications, so it needs
 * no instance for them. Instance methods cover the callbacks of the Google client and the mail
 * composer, plus inline getters and setters that touch the private members without a check or a
 * log line. A login call first marks whether the sign-in is a link and then starts it; Google's
 * answer arrives in signInDidSignInForUser, which fills the user record. RestoreLogin puts an
 * earlier saved record back in place.
 */
#pragma once

#include "tolvex/tolvex_export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "account/TolvexUser.h"
#include "core/TolvexSDKDelegate.h"
#include "core/TolvexTypes.h"
#include "tolvex/platform/google_client.h"
#include "tolvex/platform/mail_composer.h"
#include "util/TolvexDevice.h"
#include "util/TolvexJSON.h"

// The SDK's single entry point: configuration, sign-in state and the flat set
// of operations the game drives it with.
class TOLVEX_EXPORT TolvexSDK {
 public:
  // Bind the result with auto&: a plain auto would copy the fields into a second object, and
  // changes there would not reach the shared one. The constructor is private, so outside code
  // starts from this call.
  static TolvexSDK& sharedManager();

  // --- Configuration ---
  static void initSDK(const std::string& gameKey, std::int32_t mode, const tolvex::ScreenRef& rootViewController,
                      const std::shared_ptr<TolvexSDKDelegate>& delegate);
  static std::int32_t getServiceMode();
  static void setServiceMode(std::int32_t mode);
  static std::string getPlatformBaseUrl();
  static const tolvex::OptString& getGameKey();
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

  // --- Platform names and types ---
  static std::string getPlatformName();
  static std::string getPlatformName(const tolvex::OptString& providerCode);
  static std::int32_t getPlatformType(const tolvex::OptString& name);
  // Takes a provider code, while getPlatformType takes a name. Both parameters have the same type,
  // so the compiler will not catch a mix-up; RestoreLogin passes the record's provider() here.
  static std::int32_t getPlatformTypeForProvider(const tolvex::OptString& providerCode);

  // --- Application lifecycle ---
  using LaunchOptions = std::map<std::string, tolvex::JSON>;
  static void didFinishLaunching(const LaunchOptions* launchOptions);
  static bool applicationOpenURL(const std::string& url, const std::string& sourceApplication,
                                 const tolvex::JSON& annotation);
  static void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>& deviceToken);
  static void applicationDidReceiveRemoteNotification(const tolvex::JSON& payload);
  static void applicationDidReceiveLocalNotification(const tolvex::JSON& notification);
  static void applicationDidEnterBackground();
  static void applicationWillEnterForeground();
  static void applicationDidBecomeActive();

  // --- Account ---
  static std::int32_t Login(std::int32_t platformType);
  // Runs the same manager login as Login and differs only in the flags set first: LoginForLink(t,
  // true) leaves isLoginLink and isCheckLinked both true, and a following Login(t) puts both back
  // to false. Without that reset an ordinary sign-in would still be marked as a link.
  static std::int32_t LoginForLink(std::int32_t platformType, bool checkLinked);
  static bool Logout();
  // Hands nothing back to the caller. RestoreLogin ends with this call too, after the restored
  // record is in place.
  static void GetAccountLinkStatus();
  // Returns early when there is no saved record or its platformUID is empty, leaving the current
  // user as it was. Otherwise a copy of the saved record becomes the current one.
  static void RestoreLogin();

  // --- Screens and features ---
  static void ShowLoginPopup();
  // When the logo cannot be shown, this raises didFinishedShowLogo itself, so a game waiting for
  // the event still goes on.
  static void ShowLogoPopup(bool fixedRotation);
  static void ShowBanner(const std::string& bannerName);
  static void ShowBannerTestPopup();
  static void ShowSupportView();
  static void ShowAgreementView();
  static void PurchaseItem(const std::string& productIdentifier);
  static void SendLocalPushNotification(double delaySeconds, const std::string& message);
  static void SendLocalPushNotification(double delaySeconds, const std::string& message, const std::string& soundName);

  // --- Google sign-in client callbacks ---
  void signInDidSignInForUser(const std::optional<tolvex::platform::GoogleUser>& user,
                              const std::optional<std::string>& error);
  void signInDidDisconnectWithUser(const std::optional<tolvex::platform::GoogleUser>& user,
                                   const std::optional<std::string>& error);
  void signInWillDispatch(const std::optional<std::string>& error);
  void signInPresentViewController(const tolvex::ScreenRef& viewController);
  // Closes what is presented on the game's root screen; the argument is used only for the log
  // line.
  void signInDismissViewController(const tolvex::ScreenRef& viewController);

  // The mail composer of the log mail has finished.
  void mailComposeControllerDidFinish(tolvex::platform::MailResult result);

  // --- Fields ---
  [[nodiscard]] std::int32_t serviceMode() const { return serviceMode_; }
  [[nodiscard]] std::int32_t platformType() const { return platformType_; }
  // Only stores the number. RestoreLogin and the Google sign-in go through
  // tolvex::adoptPlatformType instead.
  void setPlatformType(std::int32_t type) { platformType_ = type; }
  [[nodiscard]] std::int32_t versionNumber() const { return versionNumber_; }
  [[nodiscard]] const tolvex::OptString& sdkVersion() const { return sdkVersion_; }
  [[nodiscard]] std::int32_t screenOrientation() const { return screenOrientation_; }
  void setScreenOrientation(std::int32_t orientation) { screenOrientation_ = orientation; }
  [[nodiscard]] std::int64_t appState() const { return appState_; }
  [[nodiscard]] const tolvex::OptString& gameKey() const { return gameKey_; }
  [[nodiscard]] std::shared_ptr<TolvexDevice> deviceInfo() const { return deviceInfo_; }
  [[nodiscard]] std::shared_ptr<TolvexUser> userInfo() const { return userInfo_; }
  // Swaps the pointer, not the record: code that got the earlier record from userInfo() keeps it
  // alive and goes on seeing that one.
  void setUserInfo(std::shared_ptr<TolvexUser> user) { userInfo_ = std::move(user); }
  [[nodiscard]] std::shared_ptr<TolvexUser> userInfoBefore() const { return userInfoBefore_; }
  // Pass a copy of the record: setUserInfoBefore(userInfo()) would make both pointers share one
  // object, and a later edit of the current user would change the saved one too.
  void setUserInfoBefore(std::shared_ptr<TolvexUser> user) { userInfoBefore_ = std::move(user); }
  [[nodiscard]] tolvex::ScreenRef gameRootViewController() const { return gameRootViewController_; }
  [[nodiscard]] tolvex::ScreenRef gameRootViewControllerOriginal() const { return gameRootViewControllerOriginal_; }
  [[nodiscard]] tolvex::ScreenRef accountInfoViewController() const { return accountInfoViewController_; }
  [[nodiscard]] std::shared_ptr<TolvexSDKDelegate> delegate() const { return delegate_; }
  [[nodiscard]] bool isLoginLink() const { return isLoginLink_; }
  void setIsLoginLink(bool value) { isLoginLink_ = value; }
  [[nodiscard]] bool isCheckLinked() const { return isCheckLinked_; }
  void setIsCheckLinked(bool value) { isCheckLinked_ = value; }
  [[nodiscard]] const tolvex::OptString& oldPlatformName() const { return oldPlatformName_; }
  void setOldPlatformName(tolvex::OptString name) { oldPlatformName_ = std::move(name); }
  [[nodiscard]] const tolvex::OptString& curPlatformName() const { return curPlatformName_; }
  void setCurPlatformName(tolvex::OptString name) { curPlatformName_ = std::move(name); }

  // Puts the singleton back to its state at creation; for tests only.
  void resetForTesting();

 private:
  TolvexSDK();
  void returnToActiveLater(const char* logLine);
  void configureGoogleSignIn();

  std::int32_t serviceMode_ = 0;
  // Nobody is signed in until a login or the cache says otherwise.
  std::int32_t platformType_ = tolvex::kPlatformNone;
  std::int32_t versionNumber_ = 0;
  tolvex::OptString sdkVersion_;
  std::int32_t screenOrientation_ = 0;
  std::int64_t appState_ = 0;
  tolvex::OptString gameKey_;
  std::shared_ptr<TolvexDevice> deviceInfo_;
  std::shared_ptr<TolvexUser> userInfo_;
  std::shared_ptr<TolvexUser> userInfoBefore_;
  tolvex::ScreenRef gameRootViewController_;
  tolvex::ScreenRef gameRootViewControllerOriginal_;
  tolvex::ScreenRef accountInfoViewController_;
  std::shared_ptr<TolvexSDKDelegate> delegate_;
  bool isLoginLink_ = false;
  bool isCheckLinked_ = false;
  tolvex::OptString oldPlatformName_;
  tolvex::OptString curPlatformName_;
};
