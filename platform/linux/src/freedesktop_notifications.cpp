/*
 * Shows desktop notifications over D-Bus from a thread of its own, so that show does not wait for
 * the service. The first show loads GIO and starts the worker, which connects to the session bus,
 * subscribes to signals, asks for the service's capabilities and then sends what has queued up.
 * Requests reach that thread through invoke; clicks and warnings return through loop_.post.
 * outstanding_ counts the asynchronous calls in flight, and shutdown lasts until it is zero or a
 * short grace period is over.
 */
#include "tolvex/linux/freedesktop_notifications.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "gio_library.h"

namespace tolvex::linux_host {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The key the notification specification gives to a click on the notification itself; send offers
// it and signalled reacts to no other.
constexpr const char* kDefaultAction = "default";
// After a cancel, the calls in flight come back at once; this bounds the wait.
constexpr guint kCancelGraceMs = 250;

// What G_VARIANT_TYPE does without GLib's checks, which would be a call.
const GVariantType* variantType(const char* text) { return reinterpret_cast<const GVariantType*>(text); }

// Frees the error at the end of the scope, early returns included, so a callback handed the
// pointer must not keep it.
struct GErrorOwner {
  GError* error = nullptr;
  ~GErrorOwner() {
    if (error != nullptr) gioLibrary().g_error_free(error);
  }
};

// GVariant's texts must be UTF-8; a game's message need not be.
std::string validUtf8(const std::string& text) {
  gchar* valid = gioLibrary().g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string copy(valid);
  gioLibrary().g_free(valid);
  return copy;
}

}  // namespace

// The notification service's client on a GLib main loop of its own thread.
// Its members are touched only on that thread, except where noted.
class FreedesktopNotifications::Worker {
 public:
  Worker(platform::RunLoop& loop, Options options, common::Warn warn)
      : gio_(gioLibrary()),
        loop_(loop),
        options_(std::move(options)),
        warn_(std::move(warn)),
        context_(gio_.g_main_context_new()),
        mainLoop_(gio_.g_main_loop_new(context_, FALSE)),
        cancellable_(gio_.g_cancellable_new()) {
    // Started in the body, once every member that run() uses has been constructed.
    thread_ = std::thread([this] { run(); });
  }

  // From the loop's thread: the calls in flight are cancelled and wound up
  // before the thread ends.
  ~Worker() {
    // If the thread is still in connect(), this task waits in the context until the main loop
    // runs, so its quit is not lost.
    invoke([this] { stop(); });
    thread_.join();
    // After the join no other thread uses these objects, so they can be released here.
    if (bus_ != nullptr) gio_.g_object_unref(bus_);
    gio_.g_object_unref(cancellable_);
    gio_.g_main_loop_unref(mainLoop_);
    gio_.g_main_context_unref(context_);
  }

  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // From the loop's thread.
  void show(DesktopNotification notification, std::function<void()> opened) {
    invoke([this, notification = std::move(notification), opened = std::move(opened)]() mutable {
      // After a failed connection notifications are dropped, since connecting is not tried again;
      // while it is still under way they queue in waiting_.
      if (stopping_ || state_ == State::failed) return;
      waiting_.push_back({std::move(notification), std::move(opened)});
      if (state_ == State::ready) sendWaiting();
    });
  }

 private:
  // connecting becomes ready once GetCapabilities is answered, even with an error, or failed when
  // there is no bus. Neither of those is left again.
  enum class State { connecting, ready, failed };
  struct Waiting {
    DesktopNotification notification;
    std::function<void()> opened;
  };
  // What an asynchronous call's callback needs.
  struct Call {
    Worker* worker;
    std::function<void(GAsyncResult*)> finish;
  };

  // From any thread: runs the task on the worker's thread.
  void invoke(std::function<void()> task) {
    // The task outlives this call, so it moves to the heap, and GLib deletes it through the last
    // callback when it drops the source.
    gio_.g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void run() {
    // Must come before connect(): asynchronous calls deliver their callbacks to the context that
    // is the thread's default when they start.
    gio_.g_main_context_push_thread_default(context_);
    connect();
    gio_.g_main_loop_run(mainLoop_);
    gio_.g_main_context_pop_thread_default(context_);
  }

  // A connection of its own to the session bus: the shared one would end the
  // whole game (SIGTERM) when the bus goes away.
  void connect() {
    GErrorOwner failure;
    gchar* address = gio_.g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable_, &failure.error);
    if (address == nullptr) return failToConnect(failure.error);
    // Each asynchronous call is counted before it starts, and onReady takes it off again.
    ++outstanding_;
    gio_.g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable_, &Worker::onReady, new Call{this, [this](GAsyncResult* result) { connected(result); }});
    gio_.g_free(address);
  }

  void failToConnect(const GError* error) {
    state_ = State::failed;
    waiting_.clear();
    // During a stop the cancelled connection is expected, so it brings no warning.
    if (!stopping_) report(fmt::format("no session bus for notifications: {}", error->message));
  }

  static void onReady(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Call> call(static_cast<Call*>(data));
    // Takes ownership of the Call made when the operation started. finish runs before callEnded so
    // that a follow-up call is already counted: connected() raises outstanding_ from 1 to 2, and
    // callEnded lowers it to 1, not 0.
    call->finish(result);
    call->worker->callEnded();
  }

  void callEnded() {
    if (--outstanding_ == 0 && stopping_) gio_.g_main_loop_quit(mainLoop_);
  }

  // Calls a method of the service with the call time-out; `answered` gets
  // the reply, or none with the error set.
  void call(const char* method, GVariant* parameters, const char* replyType,
            std::function<void(GVariant* reply, const GError* error)> answered) {
    ++outstanding_;
    auto finish = [this, answered = std::move(answered)](GAsyncResult* result) {
      GErrorOwner failure;
      GVariant* reply = gio_.g_dbus_connection_call_finish(bus_, result, &failure.error);
      answered(reply, failure.error);
      // The callback only borrows the reply; whatever it needs later it has to copy.
      if (reply != nullptr) gio_.g_variant_unref(reply);
    };
    // GLib turns a reply of another type than replyType into an error, so the callbacks can unpack
    // a reply without checking it.
    gio_.g_dbus_connection_call(bus_, kService, kPath, kInterface, method, parameters, variantType(replyType),
                                G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(options_.callTimeout.count()),
                                cancellable_, &Worker::onReady, new Call{this, std::move(finish)});
  }

  void connected(GAsyncResult* result) {
    GErrorOwner failure;
    bus_ = gio_.g_dbus_connection_new_for_address_finish(result, &failure.error);
    if (bus_ == nullptr) return failToConnect(failure.error);
    // stop() has already run by now, so nothing new is started, and the destructor releases the
    // connection.
    if (stopping_) return;
    // Subscribed before the first Notify goes out, so no click or close can come too early to be
    // heard.
    for (const char* signal : {"ActionInvoked", "NotificationClosed"}) {
      subscriptions_.push_back(gio_.g_dbus_connection_signal_subscribe(
          bus_, nullptr, kInterface, signal, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Worker::onSignal, this,
          nullptr));
    }
    // Only a service that plays sounds is given a sound's name.
    call("GetCapabilities", nullptr, "(as)", [this](GVariant* reply, const GError* /*error*/) {
      // Without a reply sounds stay unsupported, but notifications are sent all the same.
      if (reply != nullptr) {
        gchar** capabilities = nullptr;
        gio_.g_variant_get(reply, "(^as)", &capabilities);
        for (gchar** capability = capabilities; capability != nullptr && *capability != nullptr; ++capability) {
          if (std::strcmp(*capability, "sound") == 0) soundSupported_ = true;
        }
        gio_.g_strfreev(capabilities);
      }
      if (stopping_) return;
      state_ = State::ready;
      sendWaiting();
    });
  }

  void sendWaiting() {
    for (Waiting& waiting : std::exchange(waiting_, {})) send(std::move(waiting));
  }

  void send(Waiting waiting) {
    const DesktopNotification& notification = waiting.notification;
    // Pairs of key and label, ended by null as the ^as format expects.
    const char* actions[] = {kDefaultAction, "Open", nullptr};
    GVariantBuilder hints;
    gio_.g_variant_builder_init(&hints, variantType("a{sv}"));
    // No sound name asks for silence, an empty one leaves the choice to the service, and any other
    // is passed on only if the service plays sounds.
    if (!notification.soundName) {
      gio_.g_variant_builder_add(&hints, "{sv}", "suppress-sound", gio_.g_variant_new_boolean(TRUE));
    } else if (!notification.soundName->empty() && soundSupported_) {
      gio_.g_variant_builder_add(&hints, "{sv}", "sound-name",
                                 gio_.g_variant_new_string(validUtf8(*notification.soundName).c_str()));
    }
    // 0 replaces no earlier notification, "" names no icon and -1 leaves the expiry to the
    // service. The temporary strings live until the end of this statement, and g_variant_new
    // copies them before that.
    GVariant* parameters =
        gio_.g_variant_new("(susss^asa{sv}i)", validUtf8(options_.appName).c_str(), 0U, "",
                           validUtf8(notification.summary).c_str(), validUtf8(notification.body).c_str(), actions,
                           &hints, -1);
    call("Notify", parameters, "(u)",
         [this, opened = std::move(waiting.opened)](GVariant* reply, const GError* error) mutable {
           if (reply != nullptr) {
             guint32 id = 0;
             gio_.g_variant_get(reply, "(u)", &id);
             // The service's id is what later signals carry, so the handler is kept under it until
             // a click or a close.
             if (!stopping_) shown_[id] = std::move(opened);
           } else if (!stopping_) {
             reportFailure(error);
           }
         });
  }

  void reportFailure(const GError* error) {
    // stop() causes this one itself, so it is not worth a warning.
    if (gio_.g_error_matches(error, gio_.g_io_error_quark(), G_IO_ERROR_CANCELLED)) return;
    if (gio_.g_error_matches(error, gio_.g_io_error_quark(), G_IO_ERROR_TIMED_OUT)) {
      report(fmt::format("the notification service did not answer within {} ms", options_.callTimeout.count()));
    } else {
      report(fmt::format("the notification could not be shown: {}", error->message));
    }
  }

  static void onSignal(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
                       const gchar* /*interface*/, const gchar* signal, GVariant* parameters, gpointer data) {
    static_cast<Worker*>(data)->signalled(signal, parameters);
  }

  void signalled(const gchar* signal, GVariant* parameters) {
    guint32 id = 0;
    // The type is checked first because g_variant_get requires a value that matches its format.
    if (std::strcmp(signal, "ActionInvoked") == 0 && gio_.g_variant_is_of_type(parameters, variantType("(us)"))) {
      const gchar* action = nullptr;
      // &s borrows the text from parameters, so action is not freed and must not outlive them.
      gio_.g_variant_get(parameters, "(u&s)", &id, &action);
      const auto found = shown_.find(id);
      // The signals also tell of other programs' notifications, whose ids are not in shown_.
      if (found == shown_.end() || std::strcmp(action, kDefaultAction) != 0) return;
      // The handler runs on the loop's thread. Erasing its entry makes a second click on the same
      // id do nothing.
      loop_.post(std::move(found->second));
      shown_.erase(found);
    } else if (std::strcmp(signal, "NotificationClosed") == 0 &&
               gio_.g_variant_is_of_type(parameters, variantType("(uu)"))) {
      guint32 reason = 0;
      gio_.g_variant_get(parameters, "(uu)", &id, &reason);
      shown_.erase(id);
    }
  }

  // Hands a warning to the loop's thread.
  void report(std::string line) {
    // The task carries its own copy of warn and the line, so it can run after the worker is gone.
    loop_.post([warn = warn_, line = std::move(line)] {
      if (warn) warn(line);
    });
  }

  void stop() {
    // Set first, so that answers arriving after this start nothing new and keep no handler.
    stopping_ = true;
    waiting_.clear();
    shown_.clear();
    for (const guint subscription : subscriptions_) gio_.g_dbus_connection_signal_unsubscribe(bus_, subscription);
    subscriptions_.clear();
    if (bus_ != nullptr) gio_.g_dbus_connection_close(bus_, nullptr, nullptr, nullptr);
    // Cancelled calls still come back through onReady, and the last one quits the main loop in
    // callEnded.
    gio_.g_cancellable_cancel(cancellable_);
    if (outstanding_ == 0) {
      gio_.g_main_loop_quit(mainLoop_);
      return;
    }
    // A call that ignores its cancel is left behind rather than waited for.
    GSource* grace = gio_.g_timeout_source_new(kCancelGraceMs);
    gio_.g_source_set_callback(
        grace,
        [](gpointer data) -> gboolean {
          static_cast<Worker*>(data)->gio_.g_main_loop_quit(static_cast<Worker*>(data)->mainLoop_);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    gio_.g_source_attach(grace, context_);
    // The context holds its own reference once the source is attached.
    gio_.g_source_unref(grace);
  }

  const GioLibrary& gio_;
  platform::RunLoop& loop_;
  const Options options_;
  const common::Warn warn_;
  GMainContext* const context_;  // shared with the loop's thread, which only invokes
  GMainLoop* const mainLoop_;
  GCancellable* const cancellable_;
  // Null until connected() succeeds, and subscriptions_ is empty as long as it is.
  GDBusConnection* bus_ = nullptr;
  State state_ = State::connecting;
  bool soundSupported_ = false;
  bool stopping_ = false;
  int outstanding_ = 0;
  std::vector<Waiting> waiting_;
  std::map<guint32, std::function<void()>> shown_;
  std::vector<guint> subscriptions_;
  std::thread thread_;
};

FreedesktopNotifications::FreedesktopNotifications(platform::RunLoop& loop, Options options, common::Warn warn)
    : loop_(loop), options_(std::move(options)), warn_(std::move(warn)) {}

// Defined here because destroying worker_ needs the complete Worker type.
FreedesktopNotifications::~FreedesktopNotifications() = default;

void FreedesktopNotifications::show(DesktopNotification notification, std::function<void()> opened) {
  // A failed load is remembered, so it is neither retried nor reported again.
  if (unavailable_) return;
  if (!worker_) {
    std::string error;
    if (!loadGioLibrary(&error)) {
      unavailable_ = true;
      if (warn_) warn_(fmt::format("desktop notifications are off: {}", error));
      return;
    }
    // Made on the first show, so a program that shows nothing gets neither the thread nor a bus
    // connection.
    worker_ = std::make_unique<Worker>(loop_, options_, warn_);
  }
  worker_->show(std::move(notification), std::move(opened));
}

}  // namespace tolvex::linux_host
