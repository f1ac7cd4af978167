// The host C API: start a host, pump it, queue the SDK's messages for the
// engine, take the application's events, and drive the headless host.
#include "tolvex/tolvex_host.h"

#ifndef _WIN32
#include <poll.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <vector>

#include "TolvexCText.h"
#include "TolvexStartedHost.h"
#include "UnityAppController.h"
#include "util/TolvexApplicationEvents.h"
#include "util/TolvexJSON.h"
#include "util/TolvexLog.h"

using tolvex::bridge::copyForCaller;
using tolvex::bridge::guarded;
using tolvex::bridge::guardedVoid;
using tolvex::bridge::textFromC;

namespace {

// Each entry owns copies of its three texts, so the sender's strings may go away while the message
// waits for a pump.
struct Message {
  std::string object;
  std::string method;
  std::string text;
  std::function<void()> received;  // once the engine's handler has returned
};

// Messages wait here until the engine pumps; a game that never registers a
// handler must not grow this without bound.
constexpr std::size_t kMaxQueuedMessages = 10000;

// The queue fills whether or not a handler is set; messages sent before registration are handed
// over by the first pump that finds one. The context is kept as given and passed back with each
// message.
struct HostAPI {
  std::deque<Message> queue;
  tolvex_message_handler handler = nullptr;
  void* context = nullptr;
};

HostAPI& api() {
  static HostAPI* const instance = new HostAPI();  // lives as long as the process
  return *instance;
}

// When 10000 messages already wait, the oldest makes room for the new one, so the queue stays at
// 10000. A dropped message never reaches the handler, and its received callback does not run
// either.
void enqueue(const std::string& object, const std::string& method, const std::string& text,
             std::function<void()> received) {
  auto& queue = api().queue;
  if (queue.size() >= kMaxQueuedMessages) {
    // Logged before the pop, because the text names the method of the message about to be removed.
    TolvexLog::pushLog("[tolvex_host] message queue is full; dropped %@", queue.front().method);
    queue.pop_front();
  }
  queue.push_back({object, method, text, std::move(received)});
}

// Hands the messages queued so far to the engine; those its handlers cause wait for the next pump.
// A handler may unregister itself: the rest then stay queued.
void deliverMessages() {
  HostAPI& state = api();
  // The count is taken once: with three messages queued and a handler that causes a fourth, three
  // are delivered and the fourth stays. The queue and the handler are still tested on every round,
  // since a handler may pump again and empty the queue, or clear itself.
  for (std::size_t pending = state.queue.size(); pending > 0 && !state.queue.empty() && state.handler; --pending) {
    // Moved out and popped before the call, because the handler can reach enqueue or another pump
    // and change the queue. The local copy keeps the three C pointers valid until the handler
    // returns; a handler that needs the texts longer must copy them.
    const Message message = std::move(state.queue.front());
    state.queue.pop_front();
    state.handler(message.object.c_str(), message.method.c_str(), message.text.c_str(), state.context);
    if (message.received) message.received();
  }
}

// Null before a start and also with a desktop host, which is how the tolvex_headless calls find
// that they have nothing to drive.
tolvex::headless::HeadlessHost* headlessHost() { return tolvex::bridge::startedHost().headless; }

tolvex::system::RunLoop* hostLoop() { return tolvex::bridge::startedHost().loop; }

// What the host's loop waits on, in the form the engine's loop takes.
template <typename Entry>
int copyWaitSet(Entry* entries, int capacity, int* timeout_ms, const std::vector<Entry>& waited, int loopTimeoutMs) {
  // The full count is returned even when fewer entries fit: with five waited on and a capacity of
  // two, two are copied and five is answered, so the caller can come back with a larger array. A
  // null array or a capacity of zero only asks for the count.
  const auto count = static_cast<int>(waited.size());
  if (entries && capacity > 0) std::copy_n(waited.begin(), std::min(count, capacity), entries);
  // The host's loop knows nothing of this queue, so waiting messages turn the timeout to 0 and the
  // engine pumps at once. Without a handler they could not be delivered, and a zero timeout would
  // make the engine spin, so the loop's own timeout stands.
  const bool messagesWaiting = !api().queue.empty() && api().handler;
  if (timeout_ms) *timeout_ms = messagesWaiting ? 0 : loopTimeoutMs;
  return count;
}

// The caller must look at known before using the result: a name such as "Cancel", with a capital,
// also answers error, but with known false.
tolvex::headless::SignInOutcome outcomeNamed(const std::string& name, bool& known) {
  known = true;
  if (name == "success") return tolvex::headless::SignInOutcome::success;
  if (name == "cancel") return tolvex::headless::SignInOutcome::cancel;
  known = name == "error";
  return tolvex::headless::SignInOutcome::error;
}

// The engine's application delegate is the SDK's delegate, posts its
// messages and takes the system's events.
int startWithApplicationDelegate(const char* settingsPath, int headless,
                                 const std::optional<tolvex::JSON>& launchNotification) {
  // Any nonzero value selects the headless host.
  const auto kind = headless != 0 ? TolvexHost::Kind::headless : TolvexHost::Kind::desktop;
  tolvex::bridge::ApplicationHooks hooks;
  // Runs inside startHost, once the host is installed. The message call is set first, so that what
  // the delegate sends while launching already lands in the queue.
  hooks.launch = [](const TolvexSDK::LaunchOptions* launchOptions) {
    UnityAppController& controller = UnityAppController::shared();
    controller.setMessageCall(enqueue);
    controller.applicationDidFinishLaunchingWithOptions(launchOptions);
  };
  // This hook and those below capture nothing and look the controller up on each call, so they can
  // outlive this function.
  hooks.notifications.didRegisterForRemoteNotifications = [](const std::vector<std::uint8_t>& token) {
    UnityAppController::shared().applicationDidRegisterForRemoteNotificationsWithDeviceToken(token);
  };
  hooks.notifications.didReceiveRemoteNotification = [](const tolvex::JSON& payload) {
    UnityAppController::shared().applicationDidReceiveRemoteNotification(payload);
  };
  hooks.notifications.didReceiveLocalNotification = [](const tolvex::JSON& notification) {
    UnityAppController::shared().applicationDidReceiveLocalNotification(notification);
  };
  hooks.notifications.willPresentRemoteNotification = [](const tolvex::JSON& payload) {
    UnityAppController::shared().applicationWillPresentRemoteNotification(payload);
  };
  hooks.notifications.didOpenRemoteNotification = [](const tolvex::JSON& payload) {
    UnityAppController::shared().applicationDidOpenRemoteNotification(payload);
  };
  // A null path becomes an empty one, which makes startHost look at TOLVEX_SETTINGS and, failing
  // that, go on with default settings.
  return tolvex::bridge::startHost(textFromC(settingsPath), kind, hooks, launchNotification);
}

// A member of another type is not converted: {"userID": 42} gives an empty string, just as a
// missing userID does.
std::string memberOrEmpty(const tolvex::JSON& object, const char* member) {
  const auto found = object.find(member);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// The start calls return the C++ result to C as a plain int with no translation, so the two sets
// of constants have to agree; a changed value stops the build here.
static_assert(TOLVEX_HOST_STARTED == int{TolvexHost::started} && TOLVEX_HOST_BAD_SETTINGS == int{TolvexHost::badSettings} &&
              TOLVEX_HOST_ALREADY_STARTED == int{TolvexHost::alreadyStarted} &&
              TOLVEX_HOST_NO_HOST == int{TolvexHost::noHost} &&
              TOLVEX_HOST_DATA_UNWRITABLE == int{TolvexHost::dataDirUnwritable} &&
              TOLVEX_HOST_NO_RESOURCES == int{TolvexHost::noResources});

extern "C" {

int tolvex_host_start(const char* settings_path, int headless) {
  return guarded(__func__, static_cast<int>(TOLVEX_HOST_NO_HOST),
                 [&] { return startWithApplicationDelegate(settings_path, headless, std::nullopt); });
}

int tolvex_host_start_with_notification(const char* settings_path, int headless, const char* payload_json) {
  return guarded(__func__, static_cast<int>(TOLVEX_HOST_NO_HOST), [&] {
    auto payload = tolvex::parseJSON(textFromC(payload_json));
    if (!payload || !payload->is_object()) {
      TolvexLog::pushLog("[tolvex_host_start_with_notification] payload is not a JSON object; starting without it.");
      // Text that parses to something else, such as an array, would still be held here. Once
      // cleared, a desktop start falls back to TOLVEX_LAUNCH_NOTIFICATION, while a headless one
      // launches without a notification.
      payload.reset();
    }
    return startWithApplicationDelegate(settings_path, headless, payload);
  });
}

// The text belongs to the SDK and must not be freed, unlike those from copyForCaller. For
// TOLVEX_HOST_NO_RESOURCES it points into a string that a later failed start can rewrite.
const char* tolvex_result_text(int result) { return TolvexHost::resultText(result); }

// Before the start this answers 1, as no provider is active yet, but the window is kept and given
// to the screen provider when a desktop host starts with one.
int tolvex_host_set_game_window(const char* kind, unsigned long long handle) {
  return guarded(__func__, 1, [&] { return tolvex::bridge::setGameWindow(textFromC(kind), handle) ? 0 : 1; });
}

// Accepted settings are applied after the settings file, in the order of the calls. Once a host
// runs they are refused, and the reason goes to the log.
int tolvex_host_set_setting(const char* name, const char* value) {
  return guarded(__func__, 1, [&] {
    std::string error;
    if (tolvex::bridge::setSettingForStart(textFromC(name), textFromC(value), &error)) return 0;
    TolvexLog::pushLog("[tolvex_host_set_setting] %@", error);
    return 1;
  });
}

// A null handler pauses delivery: messages stay queued, up to the limit, until a handler is set
// again.
void tolvex_host_set_message_handler(tolvex_message_handler handler, void* context) {
  api().handler = handler;
  api().context = context;
}

// The loop goes first, so messages caused by its work reach the engine in this same call. Without
// a host the tick does nothing, but queued messages are still delivered.
void tolvex_host_tick(void) {
  guardedVoid(__func__, [] {
    TolvexHost::tick();
    deliverMessages();
  });
}

void tolvex_host_run_for(double seconds) {
  guardedVoid(__func__, [seconds] {
    auto* loop = hostLoop();
    // Written as a negation so that NaN also ends here. Zero, negative or NaN seconds still give
    // one delivery.
    if (!loop || !(seconds > 0)) {
      deliverMessages();
      return;
    }
    // Messages reach the engine while the loop runs, as they would frame by frame.
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    constexpr double kSliceSeconds = 0.01;
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
      // No slice runs past the end: 0.025 seconds take waits of at most 0.01, 0.01 and 0.005 if
      // each is used in full. Short slices keep messages from waiting for the whole run.
      loop->runOnce(std::min(std::chrono::duration<double>(end - now).count(), kSliceSeconds));
      deliverMessages();
    }
  });
}

#ifdef _WIN32
// -1 means no host is started or the call failed; 0 is a valid answer, with nothing to wait on but
// perhaps a timeout to keep.
int tolvex_host_wait_handles(void** handles, int capacity, int* timeout_ms) {
  return guarded(__func__, -1, [&] {
    auto* loop = hostLoop();
    if (!loop) return -1;
    const auto set = loop->waitSet();
    return copyWaitSet(handles, capacity, timeout_ms, set.handles, set.timeoutMs);
  });
}
#else
int tolvex_host_wait_set(struct pollfd* descriptors, int capacity, int* timeout_ms) {
  return guarded(__func__, -1, [&] {
    auto* loop = hostLoop();
    if (!loop) return -1;
    const auto set = loop->waitSet();
    return copyWaitSet(descriptors, capacity, timeout_ms, set.descriptors, set.timeoutMs);
  });
}
#endif

// The cast gives guarded its result type; a bare nullptr would deduce std::nullptr_t. The caller
// frees the text, and null means the call failed.
char* tolvex_host_log_text(void) {
  return guarded(__func__, static_cast<char*>(nullptr),
                 [] { return copyForCaller(TolvexLog::sharedManager().logText()); });
}

void tolvex_host_open_url(const char* url) {
  guardedVoid(__func__, [&] {
    UnityAppController::shared().applicationOpenURL(textFromC(url), std::string(), tolvex::JSON::object());
  });
}

void tolvex_host_register_push_token(const unsigned char* bytes, int length) {
  guardedVoid(__func__, [&] {
    // A missing or empty token is ignored. Otherwise the bytes are copied, so the caller's buffer
    // need only last for this call.
    if (bytes == nullptr || length <= 0) return;
    std::vector<std::uint8_t> token(bytes, bytes + length);
    // The headless device's token is now this one, also for a registration still to answer.
    if (auto* host = headlessHost()) host->notificationCenter().tokenToIssue = token;
    UnityAppController::shared().applicationDidRegisterForRemoteNotificationsWithDeviceToken(token);
  });
}

void tolvex_host_receive_notification(const char* payload_json) {
  guardedVoid(__func__, [&] {
    auto payload = tolvex::parseJSON(textFromC(payload_json));
    // Unlike at the start, where a bad payload is dropped and the launch goes on, nothing is
    // delivered here.
    if (!payload || !payload->is_object()) {
      TolvexLog::pushLog("[tolvex_host_receive_notification] payload is not a JSON object.");
      return;
    }
    UnityAppController::shared().applicationDidReceiveRemoteNotification(*payload);
  });
}

void tolvex_host_enter_background(void) {
  guardedVoid(__func__, [] { tolvex::ApplicationEvents::shared().post(tolvex::ApplicationEvent::didEnterBackground); });
}

// Two events in the order iOS sends them on a return: entering the foreground, then becoming
// active.
void tolvex_host_enter_foreground(void) {
  guardedVoid(__func__, [] {
    tolvex::ApplicationEvents::shared().post(tolvex::ApplicationEvent::willEnterForeground);
    tolvex::ApplicationEvents::shared().post(tolvex::ApplicationEvent::didBecomeActive);
  });
}

void tolvex_host_will_terminate(void) {
  guardedVoid(__func__, [] { UnityAppController::shared().applicationWillTerminate(); });
}

char* tolvex_headless_state(void) {
  return guarded(__func__, static_cast<char*>(nullptr), [] {
    auto* host = headlessHost();
    // The replace handler matters: by default dump throws on a string that is not UTF-8, and the
    // caller would get null instead of the state. Without a headless host the answer is an empty
    // object, so it can still be parsed.
    return copyForCaller(host ? host->state().dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                              : std::string("{}"));
  });
}

int tolvex_headless_press(const char* screen, const char* action) {
  return guarded(__func__, 1, [&] {
    auto* host = headlessHost();
    if (!host) return 1;
    const auto presented = host->screenHost().findPresented(textFromC(screen));
    return presented && presented->press(textFromC(action)) ? 0 : 1;
  });
}

// -1 says there was no web view to ask, because the host, the screen or the control was not found,
// or that the call failed. 0 and 1 are the view's own answer to the navigation.
int tolvex_headless_web_navigate(const char* screen, const char* control, const char* url) {
  return guarded(__func__, -1, [&] {
    auto* host = headlessHost();
    const auto presented = host ? host->screenHost().findPresented(textFromC(screen)) : nullptr;
    const auto view = presented ? presented->webView(textFromC(control)) : nullptr;
    if (!view) return -1;
    return view->navigate(textFromC(url)) ? 0 : 1;
  });
}

// The two values are checked apart: device 9 with interface 3 sets an unknown device orientation
// and keeps the interface one.
void tolvex_headless_set_orientation(int device, int interface) {
  guardedVoid(__func__, [=] {
    auto* host = headlessHost();
    // Values outside the phone's numbering count as unknown.
    const auto deviceOrientation = device >= 0 && device <= 6 ? static_cast<tolvex::platform::DeviceOrientation>(device)
                                                              : tolvex::platform::DeviceOrientation::unknown;
    const auto interfaceOrientation = interface >= 0 && interface <= 4
                                          ? static_cast<tolvex::platform::InterfaceOrientation>(interface)
                                          : tolvex::platform::InterfaceOrientation::unknown;
    if (host) host->screenHost().setOrientation(deviceOrientation, interfaceOrientation);
  });
}

int tolvex_headless_set_window_size(double width, double height, double scale) {
  return guarded(__func__, 1, [=] {
    auto* host = headlessHost();
    // The comparison alone would let infinity through, so finiteness is tested as well.
    const auto positive = [](double value) { return std::isfinite(value) && value > 0; };
    if (!host || !positive(width) || !positive(height) || !positive(scale)) return 1;
    host->screenHost().setWindowSize({width, height}, scale);
    return 0;
  });
}

int tolvex_headless_set_scroll_offset(const char* screen, const char* control, double x, double y) {
  return guarded(__func__, 1, [&] {
    auto* host = headlessHost();
    const auto presented = host ? host->screenHost().findPresented(textFromC(screen)) : nullptr;
    // Negative offsets are passed on to the screen; only NaN and infinity are turned away here.
    if (!presented || !std::isfinite(x) || !std::isfinite(y)) return 1;
    return presented->setContentOffset(textFromC(control), {x, y}) ? 0 : 1;
  });
}

// -1 passes on no status at all, and 0 to 2 are passed as they are. Other numbers are refused and
// change nothing.
int tolvex_headless_set_reachability(int status) {
  return guarded(__func__, 1, [status] {
    auto* host = headlessHost();
    if (!host || status < -1 || status > 2) return 1;
    host->setReachabilityStatus(status == -1 ? std::nullopt : std::optional<int>(status));
    return 0;
  });
}

int tolvex_headless_notification_open(int index) {
  return guarded(__func__, 1, [index] {
    auto* host = headlessHost();
    // The sign is tested before the cast, which would turn -1 into a huge index.
    return host && index >= 0 && host->notificationCenter().open(static_cast<std::size_t>(index)) ? 0 : 1;
  });
}

int tolvex_headless_alert_press(const char* title) {
  return guarded(__func__, 1, [&] {
    auto* host = headlessHost();
    return host && host->screenHost().pressAlert(textFromC(title)) ? 0 : 1;
  });
}

// The outcome and the profile are checked before either client is touched, so a refused call
// finishes no sign-in. Facebook takes only the access token from the profile; Google takes five
// members, each empty if left out.
int tolvex_headless_signin_finish(const char* provider, const char* outcome, const char* profile_json) {
  return guarded(__func__, 1, [&] {
    auto* host = headlessHost();
    if (!host) return 1;
    bool known = false;
    const auto result = outcomeNamed(textFromC(outcome), known);
    if (!known) return 1;
    // No profile is an empty one; a profile that is not a JSON object is the
    // caller's mistake and leaves the sign-in pending.
    tolvex::JSON profile = tolvex::JSON::object();
    if (const std::string text = textFromC(profile_json); !text.empty()) {
      auto parsed = tolvex::parseJSON(text);
      if (!parsed || !parsed->is_object()) return 1;
      profile = std::move(*parsed);
    }
    const std::string name = textFromC(provider);
    if (name == "facebook") {
      return host->facebookClient().finish(result, memberOrEmpty(profile, "accessToken")) ? 0 : 1;
    }
    if (name == "google") {
      const tolvex::platform::GoogleUser user{memberOrEmpty(profile, "userID"), memberOrEmpty(profile, "name"),
                                              memberOrEmpty(profile, "email"), memberOrEmpty(profile, "accessToken"),
                                              memberOrEmpty(profile, "refreshToken")};
      return host->googleClient().finish(result, user) ? 0 : 1;
    }
    return 1;
  });
}

// Null bytes or a length of zero or less clear the token, so that a registration has none to be
// answered with. This only sets what the device will issue; tolvex_host_register_push_token also
// tells the application's delegate.
int tolvex_headless_set_push_token(const unsigned char* bytes, int length) {
  return guarded(__func__, 1, [&] {
    auto* host = headlessHost();
    if (!host) return 1;
    auto& token = host->notificationCenter().tokenToIssue;
    if (bytes == nullptr || length <= 0) {
      token.reset();
    } else {
      token.emplace(bytes, bytes + length);
    }
    return 0;
  });
}

// 0 means the failure has been handed to the sandbox store for its next payment, not that a
// payment has failed. A null description becomes an empty one.
int tolvex_headless_store_fail_next(int code, const char* description) {
  return guarded(__func__, 1, [&] {
    auto* host = headlessHost();
    if (!host) return 1;
    host->sandboxStore().failNextPayment(tolvex::platform::StoreError{code, textFromC(description)});
    return 0;
  });
}

}  // extern "C"
