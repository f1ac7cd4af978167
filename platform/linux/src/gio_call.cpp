/*
 * Turns an asynchronous GIO call into a blocking one with a deadline. The call is started on a
 * private main context, which the calling thread iterates until the callback has stored the
 * result. When time runs out the call is cancelled and given a short grace period to report back.
 */
#include "gio_call.h"

#include <utility>

namespace tolvex::linux_host {
namespace {

constexpr std::chrono::milliseconds kCancelGrace{250};

struct Completion {
  GObjectPtr<GAsyncResult> result;
};

// The callback owns a reference to the completion: if the call outlives the
// grace period, the completion outlives the waiting caller.
void onReady(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  // Frees the heap-held shared pointer made for this call. The result needs a reference of its
  // own, as GIO's lasts only for the callback.
  auto* completion = static_cast<std::shared_ptr<Completion>*>(data);
  (*completion)->result.reset(static_cast<GAsyncResult*>((secretLibrary().g_object_ref)(result)));
  delete completion;
}

gboolean wakeUp(gpointer /*data*/) { return G_SOURCE_REMOVE; }

// Iterates the context until a source dispatches or the time is up.
void iterateFor(GMainContext* context, std::chrono::steady_clock::duration remaining) {
  const SecretLibrary& glib = secretLibrary();
  // Rounded up: 0.4 ms left becomes 1 ms, where 0 would make the caller's loop spin until the time
  // is reached.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
  GSource* timer = glib.g_timeout_source_new(static_cast<guint>(ms));
  glib.g_source_set_callback(timer, &wakeUp, nullptr, nullptr);
  glib.g_source_attach(timer, context);
  glib.g_main_context_iteration(context, TRUE);
  glib.g_source_destroy(timer);
  glib.g_source_unref(timer);
}

}  // namespace

GObjectPtr<GAsyncResult> runWithDeadline(const AsyncStart& start, std::chrono::milliseconds deadline) {
  const SecretLibrary& glib = secretLibrary();
  GMainContext* context = glib.g_main_context_new();
  glib.g_main_context_push_thread_default(context);
  const GObjectPtr<GCancellable> cancellable(glib.g_cancellable_new());
  auto completion = std::make_shared<Completion>();
  start(cancellable.get(), &onReady, new std::shared_ptr<Completion>(completion));

  auto until = std::chrono::steady_clock::now() + deadline;
  bool cancelled = false;
  // An iteration may end early for another source, so the clock is read again each time. With a
  // deadline of 5000 ms the cancel comes at about 5000 and the loop gives up at about 5250.
  while (!completion->result) {
    const auto now = std::chrono::steady_clock::now();
    if (now < until) {
      iterateFor(context, until - now);
    } else if (!cancelled) {
      glib.g_cancellable_cancel(cancellable.get());
      cancelled = true;
      until = now + kCancelGrace;
    } else {
      break;
    }
  }
  glib.g_main_context_pop_thread_default(context);
  glib.g_main_context_unref(context);
  // Null when even the cancel brought no answer. A call cancelled in time still gives a result,
  // whose finish function then reports the error.
  return std::move(completion->result);
}

}  // namespace tolvex::linux_host
