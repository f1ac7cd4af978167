/*
 * Implements the facade through which a game configures the SDK and passes on application
 * lifecycle events. The object holds no data of its own: instance accessors and static operations
 * share one process-wide record reached through state(). initSDK makes the singleton with its user
 * records, fills that state, then registers the lifecycle observers, starts push and routes a
 * notification that launched the application. The observers call back into the static lifecycle
 * handlers, which move appState between 2 and 0. Nothing here takes a lock, so calls belong on the
 * game's main thread.
 */
#include "tolvex/TolvexSDK.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "core/TolvexGoogleSignIn.h"
#include "core/TolvexScreenClasses.h"
#include "billing/TolvexAppleIAP.h"
#include "billing/TolvexBilling.h"
#include "promotion/TolvexPromotion.h"
#include "push/TolvexAPNSListener.h"
#include "push/TolvexPush.h"
#include "support/TolvexSupport.h"
#include "runtime/TolvexEvents.h"
#include "runtime/TolvexPlatformTypes.h"
#include "runtime/TolvexRuntime.h"
#include "runtime/SdkState.h"
#include "tolvex/TolvexDevice.h"
#include "tolvex/TolvexUser.h"
#include "tolvex/platform/host.h"
#include "util/TolvexApplicationEvents.h"
#include "util/TolvexDeviceRecord.h"
#include "util/TolvexJSON.h"
#include "util/TolvexLog.h"
#include "util/TolvexMask.h"
#include "util/TolvexPlatformTypeCache.h"
#include "util/TolvexUtil.h"

using tolvex::OptString;
using tolvex::state;

namespace {

constexpr int kVersionMajor = 0;
constexpr int kVersionMinor = 8;
constexpr int kVersionPatch = 6;
constexpr double kReturnToActiveSeconds = 1.0;

// Serves the log banner only. A mode outside the three gives nullptr, which showSDKVersionInfo
// turns into an empty text before logging; initSDK stores such a mode as given.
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

// The device record, the user record and its snapshot, made with the singleton.
void makeRecords() {
  tolvex::currentDevice();
  state().userInfo = TolvexUser::create();
  state().userInfoBefore = TolvexUser::create();
}

// The task keeps logLine as a bare pointer for a second, so the text must outlive this call; the
// callers here pass string literals. Until the task runs appState keeps its old value, so just
// after a return from the background readers still see 2.
void returnToActiveLater(const char* logLine) {
  // Never cancelled: a return to the background within the second is overruled.
  tolvex::host().runLoop().postAfter(kReturnToActiveSeconds, [logLine] {
    state().appState = 0;
    TolvexLog::pushLog(logLine);
  });
}

}  // namespace

// The records exist from the singleton's creation on, and the features can
// make the screens they show.
TolvexSDK::TolvexSDK() {
  // Both calls work on state() and the screen makers, not on the singleton. Calling
  // sharedManager() from inside this constructor would re-enter the initialisation of its static,
  // which C++ leaves undefined.
  makeRecords();
  tolvex::registerScreenClasses();
}

TolvexSDK& TolvexSDK::sharedManager() {
  static TolvexSDK* const instance = new TolvexSDK();  // never destroyed
  return *instance;
}

void TolvexSDK::resetForTesting() {
  tolvex::resetStateForTesting();
  // Has to follow the state reset, so that the fresh user records are what the state holds
  // afterwards.
  makeRecords();
  TolvexPromotion::resetForTesting();
  TolvexBilling::sharedInstance().resetForTesting();
  TolvexSupport::sharedInstance().setIsFirstTime(false);
  TolvexSupport::sharedInstance().setIsAgreedNightPush(false);
  // The flag and the observer list are cleared together. With the flag still set, the next initSDK
  // would register nothing; with the observers still listed, it would add a second set and each
  // notification would run twice.
  observersRegistered = false;
  tolvex::ApplicationEvents::shared().removeAllObservers();
}

// --- Fields ---

std::int32_t TolvexSDK::serviceMode() const { return state().serviceMode; }
std::int32_t TolvexSDK::platformType() const { return state().platformType; }
void TolvexSDK::setPlatformType(std::int32_t type) { state().platformType = type; }
std::int32_t TolvexSDK::versionNumber() const { return state().versionNumber; }
// Answers a reference into the shared state, not a copy. A caller that keeps it sees the text
// change when showSDKVersionInfo runs again; copy it to hold on to a value. The other accessors
// that return a const OptString& work the same way.
const OptString& TolvexSDK::sdkVersion() const { return state().sdkVersion; }
std::int32_t TolvexSDK::screenOrientation() const { return state().screenOrientation; }
void TolvexSDK::setScreenOrientation(std::int32_t orientation) { state().screenOrientation = orientation; }
std::int64_t TolvexSDK::appState() const { return state().appState; }
const OptString& TolvexSDK::gameKey() const { return state().gameKey; }
std::shared_ptr<TolvexDevice> TolvexSDK::deviceInfo() const { return tolvex::currentDevice(); }
std::shared_ptr<TolvexUser> TolvexSDK::userInfo() const { return state().userInfo; }
// Swaps the pointer and leaves the old record alone. Code that already holds the previous record,
// such as a Google sign-in waiting for its answer, goes on working with that one.
void TolvexSDK::setUserInfo(std::shared_ptr<TolvexUser> user) { state().userInfo = std::move(user); }
std::shared_ptr<TolvexUser> TolvexSDK::userInfoBefore() const { return state().userInfoBefore; }
void TolvexSDK::setUserInfoBefore(std::shared_ptr<TolvexUser> user) { state().userInfoBefore = std::move(user); }
tolvex::ScreenRef TolvexSDK::gameRootViewController() const { return state().gameRootViewController; }
tolvex::ScreenRef TolvexSDK::gameRootViewControllerOriginal() const { return state().gameRootViewControllerOriginal; }
tolvex::ScreenRef TolvexSDK::accountInfoViewController() const { return state().accountInfoViewController; }
std::shared_ptr<TolvexSDKDelegate> TolvexSDK::delegate() const { return state().delegate; }
bool TolvexSDK::isLoginLink() const { return state().isLoginLink; }
void TolvexSDK::setIsLoginLink(bool value) { state().isLoginLink = value; }
bool TolvexSDK::isCheckLinked() const { return state().isCheckLinked; }
void TolvexSDK::setIsCheckLinked(bool value) { state().isCheckLinked = value; }
const OptString& TolvexSDK::oldPlatformName() const { return state().oldPlatformName; }
void TolvexSDK::setOldPlatformName(OptString name) { state().oldPlatformName = std::move(name); }
const OptString& TolvexSDK::curPlatformName() const { return state().curPlatformName; }
void TolvexSDK::setCurPlatformName(OptString name) { state().curPlatformName = std::move(name); }

// --- Configuration ---

void TolvexSDK::initSDK(const std::string& gameKey, std::int32_t mode, const tolvex::ScreenRef& rootViewController,
                        const std::shared_ptr<TolvexSDKDelegate>& delegate) {
  // A rejected call returns before anything is touched and raises no event, so an earlier
  // configuration stays in force.
  if (!rootViewController || gameKey.empty()) return;
  // Called for its effect: the first use runs the constructor, which puts the user records into
  // the state before the lines below rely on it.
  sharedManager();
  tolvex::SdkState& sdk = state();
  sdk.gameKey = gameKey;
  if (delegate) sdk.delegate = delegate;
  sdk.serviceMode = mode;
  sdk.screenOrientation = 0;
  sdk.gameRootViewController = rootViewController;
  // A second initialisation drops the marks of a link sign-in, so the next sign-in counts as an
  // ordinary one.
  sdk.isLoginLink = false;
  sdk.isCheckLinked = false;
  tolvex::configureGoogleSignIn();
  // Takes over the platform type remembered in the cache. With nothing cached the current type is
  // kept, not reset.
  if (const auto cached = tolvex::cachedPlatformType()) sdk.platformType = *cached;
  sdk.accountInfoViewController = nullptr;
  // Both root fields start out as the same screen, so restoreGameRootViewController called without
  // an earlier replacement simply gives the game's root again.
  sdk.gameRootViewControllerOriginal = rootViewController;
  // Logs the service mode, so it has to come after the mode is stored above. It also fills
  // versionNumber and sdkVersion.
  showSDKVersionInfo();
  addObservers();
  initPush();
  // Runs late on purpose: the delegate, root screen and platform type are in place by now. A
  // notification that didFinishLaunching handed over earlier is taken up here.
  TolvexPush::routeLaunchNotification();
  // What the last run left in the store's queue: a success the game was not
  // told of yet is told now; a paid purchase waits here for its sign-in.
  TolvexAppleIAP::observePaymentQueue();
}

std::int32_t TolvexSDK::getServiceMode() { return state().serviceMode; }

void TolvexSDK::setServiceMode(std::int32_t mode) { state().serviceMode = mode; }

std::string TolvexSDK::getPlatformBaseUrl() { return tolvex::platformBaseURL(); }

const OptString& TolvexSDK::getGameKey() { return state().gameKey; }

// Goes through sharedManager() so that the constructor has made the record even when the game asks
// before initSDK. Reading state() directly would not ensure that.
std::shared_ptr<TolvexUser> TolvexSDK::getUser() { return sharedManager().userInfo(); }

std::shared_ptr<TolvexDevice> TolvexSDK::getDevice() { return sharedManager().deviceInfo(); }

// Unlike initSDK, which skips an absent delegate, this stores what it is given: passing null
// removes the current receiver.
void TolvexSDK::setDelgate(const std::shared_ptr<TolvexSDKDelegate>& delegate) { state().delegate = delegate; }

tolvex::ScreenRef TolvexSDK::getGameRootViewController() { return state().gameRootViewController; }

// Changes the presenter only. The screen kept for restoreGameRootViewController stays as it was,
// so a later restore does not bring back the presenter replaced here.
void TolvexSDK::setGameRootViewController(const tolvex::ScreenRef& screen) { state().gameRootViewController = screen; }

// Keeps one step of history. With root A, replacing by B keeps A; replacing again by C keeps B and
// lets go of A, so a restore then gives B. Nested replacements therefore cannot be unwound all the
// way.
void TolvexSDK::replacGameRootViewController(const tolvex::ScreenRef& screen) {
  tolvex::SdkState& sdk = state();
  sdk.gameRootViewControllerOriginal = sdk.gameRootViewController;
  sdk.gameRootViewController = screen;
}

// The kept screen is not cleared, so restoring twice in a row gives the same presenter as
// restoring once.
void TolvexSDK::restoreGameRootViewController() {
  tolvex::SdkState& sdk = state();
  sdk.gameRootViewController = sdk.gameRootViewControllerOriginal;
}

void TolvexSDK::setAccountInfoViewController(const tolvex::ScreenRef& screen) {
  state().accountInfoViewController = screen;
}

void TolvexSDK::updateAccountInfoViewController() { tolvex::updateAccountInfoViewController(); }

// Empties the user record in place instead of installing a new one, so code that holds the same
// pointer sees the sign-out too.
void TolvexSDK::clearPlatformInfo() {
  tolvex::adoptPlatformType(tolvex::kPlatformNone);
  if (const auto user = state().userInfo) {
    user->updateToken(std::string());
    user->clearUserProfile();
  }
}

void TolvexSDK::setVersion() {
  tolvex::SdkState& sdk = state();
  // Set first so that both early returns below, for no resources directory and for an unreadable
  // file, leave 0 and not the number of an earlier read.
  sdk.versionNumber = 0;
  const std::string& resources = tolvex::settings().resourcesDir;
  if (resources.empty()) return;
  std::ifstream file(std::filesystem::path(resources) / "res.bundle" / "version", std::ios::binary);
  if (!file) return;
  std::ostringstream text;
  text << file.rdbuf();
  sdk.versionNumber = static_cast<std::int32_t>(tolvex::lenientIntegerFromText(text.str()));
}

void TolvexSDK::showSDKVersionInfo() {
  tolvex::SdkState& sdk = state();
  const char* modeName = serviceModeName(sdk.serviceMode);
  setVersion();
  sdk.sdkVersion = fmt::format("{}.{}.{}", kVersionMajor, kVersionMinor, kVersionPatch);
  TolvexLog::pushLog("--------------------- TolvexSDK -----------------------");
  // With 42 in the version file this logs "SDK Version : 0.8.6(42)"; without the file the number
  // in brackets is 0.
  TolvexLog::pushLog("SDK Version : %d.%d.%d(%d)", kVersionMajor, kVersionMinor, kVersionPatch, sdk.versionNumber);
  TolvexLog::pushLog("Service Mode : %@", modeName ? modeName : "");
  TolvexLog::pushLog("---------------------------------------------------");
}

// Only the first call registers; later ones log and return. On a current system the launch hook
// waits for the didFinishLaunching notification, otherwise it runs at once without options. The
// three other handlers are registered in both cases.
void TolvexSDK::addObservers() {
  TolvexLog::pushLog("addObservers");
  if (observersRegistered) return;
  observersRegistered = true;
  auto& events = tolvex::ApplicationEvents::shared();
  using tolvex::ApplicationEvent;
  if (TolvexUtil::isCurrentSystem()) {
    events.addObserver(ApplicationEvent::didFinishLaunching, [](const tolvex::JSON& userInfo) {
      TolvexLog::pushLog("[addObservers] userInfo : %@", userInfo);
      LaunchOptions options;
      // A payload that is not an object carries no keys to copy. The launch hook still runs then,
      // with an empty set of options.
      if (userInfo.is_object()) {
        for (const auto& [key, value] : userInfo.items()) options.emplace(key, value);
      }
      // The pointer to this local map is good for the duration of the call only;
      // didFinishLaunching copies the entries into its own JSON.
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

void TolvexSDK::initPush() { TolvexPush::initPush(); }

void TolvexSDK::exitSDK() {}

// --- Platform names and types ---

std::string TolvexSDK::getPlatformName() { return std::string(tolvex::platformName(state().platformType)); }

std::string TolvexSDK::getPlatformName(const OptString& providerCode) {
  return std::string(tolvex::platformNameForProvider(tolvex::textOrEmpty(providerCode)));
}

std::int32_t TolvexSDK::getPlatformType(const OptString& name) {
  return tolvex::platformTypeNamed(tolvex::textOrEmpty(name));
}

std::int32_t TolvexSDK::getPlatformTypeForProvider(const OptString& providerCode) {
  return tolvex::platformTypeForProvider(tolvex::textOrEmpty(providerCode));
}

// --- Application lifecycle ---

void TolvexSDK::didFinishLaunching(const LaunchOptions* launchOptions) {
  // The game may call this static hook before the singleton exists, so it cannot count on the
  // constructor having registered the screens.
  tolvex::registerScreenClasses();
  // Starts as an object so that the Facebook client receives {} when launchOptions is null, and
  // the lookup of the notification key below works in both cases.
  tolvex::JSON options = tolvex::JSON::object();
  if (launchOptions) {
    for (const auto& [key, value] : *launchOptions) options[key] = value;
  }
  tolvex::host().facebook().applicationDidFinishLaunching(options);
  // The player opened the application through this notification: it is
  // routed as an opened one, once the game has initialised the SDK.
  if (const auto launchPush = options.find(tolvex::platform::kLaunchOptionsRemoteNotificationKey);
      launchPush != options.end()) {
    TolvexPush::openLaunchNotification(*launchPush);
  }
}

// Picks the client by a word found anywhere in the URL, Facebook before Google, so a URL with both
// words goes to Facebook. The answer is that client's own; an empty URL or one with neither word
// gives false.
bool TolvexSDK::applicationOpenURL(const std::string& url, const std::string& sourceApplication,
                                   const tolvex::JSON& annotation) {
  if (url.empty()) return false;
  // The URL a sign-in returns with can carry an access token in its query, so that parameter is
  // masked before the line is logged.
  TolvexLog::pushLog("[openURL] url : %@", tolvex::maskQueryParameter(url, "access_token"));
  if (url.find("facebook") != std::string::npos) {
    return tolvex::host().facebook().openURL(url, sourceApplication, annotation);
  }
  if (url.find("google") != std::string::npos) {
    return tolvex::host().google().handleURL(url, sourceApplication, annotation);
  }
  return false;
}

// The bytes become a string only for the masked log line. Push registration receives the token's
// original bytes.
void TolvexSDK::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>& deviceToken) {
  TolvexLog::pushLog("didRegisterForRemoteNotificationsWithDeviceToken : %@",
                     tolvex::maskSecret(std::string(deviceToken.begin(), deviceToken.end())));
  TolvexPush::registerPushToken(&deviceToken);
}

void TolvexSDK::applicationDidReceiveRemoteNotification(const tolvex::JSON& payload) {
  TolvexLog::pushLog("didReceiveRemoteNotification : %@", payload);
  TolvexAPNSListener::receiveNotification(payload);
}

void TolvexSDK::applicationWillPresentRemoteNotification(const tolvex::JSON& payload) {
  TolvexLog::pushLog("willPresentRemoteNotification : %@", payload);
}

void TolvexSDK::applicationDidOpenRemoteNotification(const tolvex::JSON& payload) {
  TolvexLog::pushLog("didOpenRemoteNotification : %@", payload);
  TolvexAPNSListener::openNotification(payload);
}

void TolvexSDK::applicationDidReceiveLocalNotification(const tolvex::JSON& notification) {
  TolvexLog::pushLog("didReceiveLocalNotification : %@", notification);
  TolvexAPNSListener::receiveLocalNotification(notification);
}

// Takes effect at once, while both ways back to 0 wait a second.
void TolvexSDK::applicationDidEnterBackground() {
  TolvexLog::pushLog("applicationDidEnterBackground");
  state().appState = 2;
}

void TolvexSDK::applicationWillEnterForeground() {
  TolvexLog::pushLog("applicationWillEnterForeground");
  returnToActiveLater("applicationWillEnterForeground - application is active now.");
}

// A return to the foreground usually brings both this and applicationWillEnterForeground, so two
// tasks are posted. Each writes 0, and the second changes nothing unless the application went to
// the background in between.
void TolvexSDK::applicationDidBecomeActive() {
  TolvexLog::pushLog("applicationDidBecomeActive");
  returnToActiveLater("applicationDidBecomeActive - application is active now.");
}

// --- Screens and features ---

void TolvexSDK::PurchaseItem(const std::string& productIdentifier) { TolvexBilling::purchaseItem(productIdentifier); }

void TolvexSDK::SendLocalPushNotification(double delaySeconds, const tolvex::OptString& message) {
  TolvexPush::sendNotification(delaySeconds, message);
}

void TolvexSDK::SendLocalPushNotification(double delaySeconds, const tolvex::OptString& message,
                                          const tolvex::OptString& soundName) {
  TolvexPush::sendNotification(delaySeconds, message, soundName);
}

// The result is not looked at: the composer is closed whether the mail was sent, cancelled or
// failed.
void TolvexSDK::mailComposeControllerDidFinish(tolvex::platform::MailResult /*result*/) {
  TolvexUtil::dismissMailComposer();
}
