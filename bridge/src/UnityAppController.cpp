#include "UnityAppController.h"

#include "runtime/TolvexEvents.h"
#include "util/TolvexLog.h"

namespace {

constexpr const char* kListener = "TolvexListener";

// What a message carries of an event's argument: the text, a code's decimal text, or "".
std::string messageText() { return {}; }
std::string messageText(std::int32_t code) { return std::to_string(code); }
std::string messageText(const std::string& text) { return text; }

// An event's callback that writes its log line and, unless the event is only
// logged, sends its message.
template <typename Callback>
struct Forwarder;
template <typename... Arguments>
struct Forwarder<std::function<void(Arguments...)>> {
  template <typename Send>
  static std::function<void(Arguments...)> make(const char* logLine, Send send) {
    return [logLine, send](Arguments... arguments) {
      TolvexLog::pushLog(logLine, arguments...);
      send(messageText(arguments...));
    };
  }
};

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
  // An event whose raiser must know it was taken (a purchase's success)
  // counts as taken once the game's handler has returned from its message.
  const auto sender = [this](const char* method, bool sends) {
    return [this, method, sends](const std::string& text) {
      if (sends) send(method, text, tolvex::passEventOn());
    };
  };
#define TOLVEX_SENDS_MESSAGE_ true
#define TOLVEX_SENDS_LOG_ONLY_ false
#define TOLVEX_FORWARD_(name, argument, logLine, message) \
  events.name = Forwarder<TOLVEX_EVENT_CALLBACK_##argument>::make(logLine, sender(#name, TOLVEX_SENDS_##message##_));
  TOLVEX_SDK_EVENTS(TOLVEX_FORWARD_)
#undef TOLVEX_FORWARD_
#undef TOLVEX_SENDS_LOG_ONLY_
#undef TOLVEX_SENDS_MESSAGE_
  // Then an open account-info screen shows the account signed in.
  events.didFinishedLogin = [forward = std::move(events.didFinishedLogin)] {
    forward();
    TolvexSDK::updateAccountInfoViewController();
  };
}

bool UnityAppController::applicationDidFinishLaunchingWithOptions(const TolvexSDK::LaunchOptions* launchOptions) {
  TolvexSDK::didFinishLaunching(launchOptions);
  TolvexSDK::setDelgate(delegate_);
  return true;
}

bool UnityAppController::applicationOpenURL(const std::string& url, const std::string& sourceApplication,
                                            const tolvex::JSON& annotation) {
  // Installs the delegate again first, so events from opening the URL come here even if another
  // delegate was set since the launch.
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

void UnityAppController::applicationWillPresentRemoteNotification(const tolvex::JSON& payload) {
  TolvexSDK::applicationWillPresentRemoteNotification(payload);
}

void UnityAppController::applicationDidOpenRemoteNotification(const tolvex::JSON& payload) {
  TolvexSDK::applicationDidOpenRemoteNotification(payload);
}

// Goes straight to send without calling the SDK, so before a message call is set it does nothing.
void UnityAppController::applicationWillTerminate() { send("didTerminateApp", std::string()); }
