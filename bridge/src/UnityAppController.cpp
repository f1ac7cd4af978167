#include "UnityAppController.h"

#include "runtime/TolvexEvents.h"
#include "util/TolvexLog.h"

namespace {

constexpr const char* kListener = "TolvexListener";

}  // namespace

UnityAppController& UnityAppController::shared() {
  static UnityAppController* const instance = new UnityAppController();  // lives as long as the application
  return *instance;
}

void UnityAppController::send(const char* method, const std::string& text, std::function<void()> received) {
  if (sendMessage_) sendMessage_(kListener, method, text, std::move(received));
}

UnityAppController::UnityAppController() : delegate_(std::make_shared<TolvexSDKDelegate>()) {
  TolvexSDKDelegate& events = *delegate_;
  const auto forward = [this](const char* name) {
    return [this, name] {
      TolvexLog::pushLog(name);
      send(name, std::string());
    };
  };
  events.didFinishedShowLogo = forward("didFinishedShowLogo");
  events.didFinishedLogin = [this] {
    TolvexLog::pushLog("didFinishedLogin");
    send("didFinishedLogin", std::string());
    TolvexSDK::updateAccountInfoViewController();
  };
  events.didFinishedLoginForLink = forward("didFinishedLoginForLink");
  events.didFailedLogin = [this](std::int32_t code) {
    TolvexLog::pushLog("didFailedLogin - code : %d", code);
    send("didFailedLogin", std::to_string(code));
  };
  events.didFinishedLogout = forward("didFinishedLogout");
  events.didFailedLogout = forward("didFailedLogout");
  events.didNotConnectedNetwork = [] { TolvexLog::pushLog("didNotConnectedNetwork"); };
  events.didAgreedTerms = forward("didAgreedTerms");
  events.didReceivePushUrl = [this](const std::string& url) {
    TolvexLog::pushLog("didReceivePushUrl : %@", url);
    send("didReceivePushUrl", url);
  };
  events.didFinishedBilling = [this](std::int32_t code) {
    TolvexLog::pushLog("didFinishedBilling : %d", code);
    // A success counts as told once the game's script has returned from it.
    send("didFinishedBilling", std::to_string(code), tolvex::passEventOn());
  };
  events.didFinishedGetAccountLinkStatus = forward("didFinishedGetAccountLinkStatus");
  events.didReceivedBannerLink = [this](const std::string& link) {
    TolvexLog::pushLog("didReceivedBannerLink - linkURL : %@", link);
    send("didReceivedBannerLink", link);
  };
  events.didFinishedBanner = [this](const std::string& name) {
    TolvexLog::pushLog("didFinishedBanner - name : %@", name);
    send("didFinishedBanner", name);
  };
}

bool UnityAppController::applicationDidFinishLaunchingWithOptions(const TolvexSDK::LaunchOptions* launchOptions) {
  TolvexSDK::didFinishLaunching(launchOptions);
  TolvexSDK::setDelgate(delegate_);
  return true;
}

bool UnityAppController::applicationOpenURL(const std::string& url, const std::string& sourceApplication,
                                            const tolvex::JSON& annotation) {
  TolvexSDK::setDelgate(delegate_);
  TolvexSDK::applicationOpenURL(url, sourceApplication, annotation);
  return true;
}

void UnityAppController::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    const std::vector<std::uint8_t>& deviceToken) {
  TolvexSDK::applicationDidRegisterForRemoteNotificationsWithDeviceToken(deviceToken);
}

void UnityAppController::applicationDidReceiveRemoteNotification(const tolvex::JSON& payload) {
  TolvexSDK::applicationDidReceiveRemoteNotification(payload);
}

void UnityAppController::applicationDidReceiveLocalNotification(const tolvex::JSON& notification) {
  TolvexSDK::applicationDidReceiveLocalNotification(notification);
}

void UnityAppController::applicationWillTerminate() { send("didTerminateApp", std::string()); }
