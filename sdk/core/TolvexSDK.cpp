#include "core/TolvexSDK.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "account/TolvexPlatformAPI.h"
#include "core/TolvexApplicationEvents.h"
#include "core/TolvexEvents.h"
#include "core/TolvexRuntime.h"
#include "push/TolvexPush.h"
#include "util/TolvexLog.h"
#include "util/TolvexMask.h"
#include "util/TolvexUtil.h"

using tolvex::OptString;

namespace {

constexpr int kVersionMajor = 0;
constexpr int kVersionMinor = 8;
constexpr int kVersionPatch = 6;
constexpr double kReturnToActiveSeconds = 1.0;

const char* serviceModeName(std::int32_t mode) {
  switch (mode) {
    case tolvex::kServiceModeAlpha:
      return "EServiceModeAlpha";
    case tolvex::kServiceModeBeta:
      return "EServiceModeBeta";
    case tolvex::kServiceModeReal:
      return "EServiceModeReal";
    default:
      return nullptr;
  }
}

// Observers are registered once per process: a second initialisation must
// not make every lifecycle notification, and a launch push, run twice.
bool observersRegistered = false;

}  // namespace

TolvexSDK::TolvexSDK()
    : deviceInfo_(std::make_shared<TolvexDevice>()), userInfo_(TolvexUser::create()),
      userInfoBefore_(TolvexUser::create()) {}

TolvexSDK& TolvexSDK::sharedManager() {
  static TolvexSDK* const instance = new TolvexSDK();  // never destroyed
  return *instance;
}

void TolvexSDK::resetForTesting() {
  *this = TolvexSDK();
  observersRegistered = false;
  tolvex::ApplicationEvents::shared().removeAllObservers();
}

// --- Configuration ---

void TolvexSDK::initSDK(const std::string& gameKey, std::int32_t mode, const tolvex::ScreenRef& rootViewController,
                        const std::shared_ptr<TolvexSDKDelegate>& delegate) {
  if (!rootViewController || gameKey.empty()) return;
  TolvexSDK& sdk = sharedManager();
  sdk.gameKey_ = gameKey;
  if (delegate) sdk.delegate_ = delegate;
  sdk.serviceMode_ = mode;
  sdk.screenOrientation_ = 0;
  sdk.gameRootViewController_ = rootViewController;
  sdk.isLoginLink_ = false;
  sdk.isCheckLinked_ = false;
  sdk.configureGoogleSignIn();
  if (const auto cached = TolvexUtil::getCacheData("platformtype")) {
    sdk.platformType_ = static_cast<std::int32_t>(TolvexUtil::integerValue(*cached));
  }
  sdk.accountInfoViewController_ = nullptr;
  sdk.gameRootViewControllerOriginal_ = rootViewController;
  showSDKVersionInfo();
  addObservers();
  initPush();
}

std::int32_t TolvexSDK::getServiceMode() { return sharedManager().serviceMode_; }

void TolvexSDK::setServiceMode(std::int32_t mode) { sharedManager().serviceMode_ = mode; }

std::string TolvexSDK::getPlatformBaseUrl() {
  switch (sharedManager().serviceMode_) {
    case tolvex::kServiceModeAlpha:
      return tolvex::settings().alphaBaseURL;
    case tolvex::kServiceModeBeta:
    case tolvex::kServiceModeReal:
      return tolvex::settings().serviceBaseURL;
    default:
      return std::string();
  }
}

const OptString& TolvexSDK::getGameKey() { return sharedManager().gameKey_; }

std::shared_ptr<TolvexUser> TolvexSDK::getUser() { return sharedManager().userInfo_; }

std::shared_ptr<TolvexDevice> TolvexSDK::getDevice() { return sharedManager().deviceInfo_; }

void TolvexSDK::setDelgate(const std::shared_ptr<TolvexSDKDelegate>& delegate) { sharedManager().delegate_ = delegate; }

tolvex::ScreenRef TolvexSDK::getGameRootViewController() { return sharedManager().gameRootViewController_; }

void TolvexSDK::setGameRootViewController(const tolvex::ScreenRef& screen) {
  sharedManager().gameRootViewController_ = screen;
}

void TolvexSDK::replacGameRootViewController(const tolvex::ScreenRef& screen) {
  TolvexSDK& sdk = sharedManager();
  sdk.gameRootViewControllerOriginal_ = sdk.gameRootViewController_;
  sdk.gameRootViewController_ = screen;
}

void TolvexSDK::restoreGameRootViewController() {
  TolvexSDK& sdk = sharedManager();
  sdk.gameRootViewController_ = sdk.gameRootViewControllerOriginal_;
}

void TolvexSDK::setAccountInfoViewController(const tolvex::ScreenRef& screen) {
  sharedManager().accountInfoViewController_ = screen;
}

void TolvexSDK::updateAccountInfoViewController() {
  // The account-information screen refreshes its controls once it exists.
}

void TolvexSDK::clearPlatformInfo() {
  TolvexSDK& sdk = sharedManager();
  sdk.platformType_ = tolvex::kPlatformNone;
  TolvexUtil::setCacheData("platformtype", TolvexUtil::CacheValue(fmt::format("{}", tolvex::kPlatformNone)));
  sdk.userInfo_->updateToken(std::string());
  sdk.userInfo_->clearUserProfile();
}

void TolvexSDK::setVersion() {
  TolvexSDK& sdk = sharedManager();
  sdk.versionNumber_ = 0;
  const std::string& resources = tolvex::settings().resourcesDir;
  if (resources.empty()) return;
  std::ifstream file(std::filesystem::path(resources) / "res.bundle" / "version", std::ios::binary);
  if (!file) return;
  std::ostringstream text;
  text << file.rdbuf();
  sdk.versionNumber_ = static_cast<std::int32_t>(tolvex::lenientIntegerFromText(text.str()));
}

void TolvexSDK::showSDKVersionInfo() {
  TolvexSDK& sdk = sharedManager();
  const char* modeName = serviceModeName(sdk.serviceMode_);
  setVersion();
  sdk.sdkVersion_ = fmt::format("{}.{}.{}", kVersionMajor, kVersionMinor, kVersionPatch);
  TolvexLog::pushLog("--------------------- TolvexSDK -----------------------");
  TolvexLog::pushLog("SDK Version : %d.%d.%d(%d)", kVersionMajor, kVersionMinor, kVersionPatch, sdk.versionNumber_);
  TolvexLog::pushLog("Service Mode : %@", modeName ? modeName : "");
  TolvexLog::pushLog("---------------------------------------------------");
}

void TolvexSDK::addObservers() {
  TolvexLog::pushLog("addObservers");
  if (observersRegistered) return;
  observersRegistered = true;
  auto& events = tolvex::ApplicationEvents::shared();
  using tolvex::ApplicationEvent;
  if (TolvexUtil::systemVersionNumber() >= 9.0) {
    events.addObserver(ApplicationEvent::didFinishLaunching, [](const tolvex::JSON& userInfo) {
      TolvexLog::pushLog("[addObservers] userInfo : %@", userInfo);
      LaunchOptions options;
      if (userInfo.is_object()) {
        for (const auto& [key, value] : userInfo.items()) options.emplace(key, value);
      }
      didFinishLaunching(&options);
    });
  } else {
    TolvexLog::pushLog("[addObservers] iOS version under 9.0");
    didFinishLaunching(nullptr);
  }
  events.addObserver(ApplicationEvent::didEnterBackground, [](const tolvex::JSON&) { applicationDidEnterBackground(); });
  events.addObserver(ApplicationEvent::willEnterForeground,
                     [](const tolvex::JSON&) { applicationWillEnterForeground(); });
  events.addObserver(ApplicationEvent::didBecomeActive, [](const tolvex::JSON&) { applicationDidBecomeActive(); });
}

void TolvexSDK::initPush() {
  // Push registration starts here once push support is in.
}

void TolvexSDK::exitSDK() {}

// --- Platform names and types ---

std::string TolvexSDK::getPlatformName() {
  switch (sharedManager().platformType_) {
    case tolvex::kPlatformGuest:
      return "Guest";
    case tolvex::kPlatformFacebook:
      return "Facebook";
    case tolvex::kPlatformGooglePlus:
      return "Google Plus";
    case tolvex::kPlatformGameCenter:
      return "Game Center";
    default:
      return "Not yet logined.";
  }
}

std::string TolvexSDK::getPlatformName(const OptString& providerCode) {
  const std::string& code = tolvex::textOrEmpty(providerCode);
  if (code == "1") return "Guest";
  if (code == "3") return "Facebook";
  if (code == "5") return "Google Plus";
  return "Not yet logined.";
}

std::int32_t TolvexSDK::getPlatformType(const OptString& name) {
  const std::string& text = tolvex::textOrEmpty(name);
  if (text == "Guest") return tolvex::kPlatformGuest;
  if (text == "Facebook") return tolvex::kPlatformFacebook;
  if (text == "Google Plus") return tolvex::kPlatformGooglePlus;
  if (text == "Game Center") return tolvex::kPlatformGameCenter;
  return tolvex::kPlatformNone;
}

std::int32_t TolvexSDK::getPlatformTypeForProvider(const OptString& providerCode) {
  const std::string& code = tolvex::textOrEmpty(providerCode);
  if (code == "1") return tolvex::kPlatformGuest;
  if (code == "3") return tolvex::kPlatformFacebook;
  if (code == "5") return tolvex::kPlatformGooglePlus;
  return tolvex::kPlatformNone;
}

// --- Application lifecycle ---

void TolvexSDK::didFinishLaunching(const LaunchOptions* launchOptions) {
  tolvex::JSON options = tolvex::JSON::object();
  if (launchOptions) {
    for (const auto& [key, value] : *launchOptions) options[key] = value;
  }
  tolvex::host().facebook().applicationDidFinishLaunching(options);
}

bool TolvexSDK::applicationOpenURL(const std::string& url, const std::string& sourceApplication,
                                   const tolvex::JSON& annotation) {
  if (url.empty()) return false;
  TolvexLog::pushLog("[openURL] url : %@", tolvex::maskQueryParameter(url, "access_token"));
  if (url.find("facebook") != std::string::npos) {
    return tolvex::host().facebook().openURL(url, sourceApplication, annotation);
  }
  if (url.find("google") != std::string::npos) {
    return tolvex::host().google().handleURL(url, sourceApplication, annotation);
  }
  return false;
}

void TolvexSDK::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>& deviceToken) {
  TolvexLog::pushLog("didRegisterForRemoteNotificationsWithDeviceToken : %@",
                     tolvex::maskSecret(std::string(deviceToken.begin(), deviceToken.end())));
  TolvexPush::registerPushToken(&deviceToken);
}

void TolvexSDK::applicationDidReceiveRemoteNotification(const tolvex::JSON& payload) {
  TolvexLog::pushLog("didReceiveRemoteNotification : %@", payload);
}

void TolvexSDK::applicationDidReceiveLocalNotification(const tolvex::JSON& notification) {
  TolvexLog::pushLog("didReceiveLocalNotification : %@", notification);
}

void TolvexSDK::applicationDidEnterBackground() {
  TolvexLog::pushLog("applicationDidEnterBackground");
  sharedManager().appState_ = 2;
}

void TolvexSDK::returnToActiveLater(const char* logLine) {
  // Never cancelled: a return to the background within the second is overruled.
  tolvex::host().runLoop().postAfter(kReturnToActiveSeconds, [logLine] {
    sharedManager().appState_ = 0;
    TolvexLog::pushLog(logLine);
  });
}

void TolvexSDK::applicationWillEnterForeground() {
  TolvexLog::pushLog("applicationWillEnterForeground");
  sharedManager().returnToActiveLater("applicationWillEnterForeground - application is active now.");
}

void TolvexSDK::applicationDidBecomeActive() {
  TolvexLog::pushLog("applicationDidBecomeActive");
  sharedManager().returnToActiveLater("applicationDidBecomeActive - application is active now.");
}

// --- Account ---

void TolvexSDK::GetAccountLinkStatus() { TolvexPlatformAPI::getAccountLinkStatus({}); }

// --- Screens and features ---

void TolvexSDK::ShowLoginPopup() {}

void TolvexSDK::ShowLogoPopup(bool /*fixedRotation*/) {
  if (TolvexUtil::systemVersionNumber() < 9.0) tolvex::raiseEvent(&TolvexSDKDelegate::didFinishedShowLogo);
}

void TolvexSDK::ShowBanner(const std::string& bannerName) { TolvexLog::pushLog("ShowBanner - name : %@", bannerName); }

void TolvexSDK::ShowBannerTestPopup() { TolvexLog::pushLog("ShowBannerTestPopup"); }

void TolvexSDK::ShowSupportView() {}

void TolvexSDK::ShowAgreementView() {}

void TolvexSDK::PurchaseItem(const std::string& /*productIdentifier*/) {}

void TolvexSDK::SendLocalPushNotification(double /*delaySeconds*/, const std::string& /*message*/) {}

void TolvexSDK::SendLocalPushNotification(double /*delaySeconds*/, const std::string& /*message*/,
                                          const std::string& /*soundName*/) {}

void TolvexSDK::mailComposeControllerDidFinish(tolvex::platform::MailResult /*result*/) {
  tolvex::host().screens().dismissPresented(gameRootViewController_, true);
}
