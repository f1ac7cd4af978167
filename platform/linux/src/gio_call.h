#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "secret_library.h"

namespace tolvex::linux_host {

// GLib's calls go through secretLibrary(): these run only once it is loaded.
struct GObjectUnref {
  void operator()(gpointer object) const { secretLibrary().g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { secretLibrary().g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Starts a GIO-style asynchronous call: passes the cancellable, the callback
// and its data to the call's *_async function.
using AsyncStart = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

// Runs one asynchronous call to completion on a private main context, so no
// other GLib source runs and nothing waits longer than the deadline: when it
// passes the call is cancelled and given a short grace to wind up. Answers the
// result to hand to the call's *_finish function, none when it never completed.
GObjectPtr<GAsyncResult> runWithDeadline(const AsyncStart& start, std::chrono::milliseconds deadline);

}  // namespace tolvex::linux_host
