/*
 * Lets GLib's main context drive the SDK's loop through one custom GSource. Before a poll, prepare
 * asks the host for its descriptors and timeout and renews the registrations if they changed.
 * Afterwards check looks for a ready descriptor or a due timer, and dispatch runs one host tick.
 * finalize frees the vectors the source owns.
 */
#include "glib_loop_source.h"

#include <poll.h>

#include <glib.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tolvex/tolvex_host.h"

namespace tolvex::gtk {
namespace {

struct LoopSource {
  // Must stay the first member: GLib hands the callbacks a GSource pointer, which they cast back
  // to LoopSource.
  GSource source;
  // Owned here; GSource memory is plain C.
  std::vector<pollfd>* registered;
  std::vector<gpointer>* tags;
};

GIOCondition conditionOf(short events) {
  unsigned condition = G_IO_ERR | G_IO_HUP;
  if ((events & POLLIN) != 0) condition |= G_IO_IN;
  if ((events & POLLOUT) != 0) condition |= G_IO_OUT;
  return static_cast<GIOCondition>(condition);
}

bool sameSet(const std::vector<pollfd>& a, const std::vector<pollfd>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const pollfd& x, const pollfd& y) { return x.fd == y.fd && x.events == y.events; });
}

// The descriptors the host waits on now, and how long until a timer is due.
std::vector<pollfd> waitSet(int* timeoutMs) {
  std::vector<pollfd> wanted(16);
  int count = tolvex_host_wait_set(wanted.data(), static_cast<int>(wanted.size()), timeoutMs);
  // A count above the buffer's size means it was too small: for 20 descriptors the vector grows
  // from 16 to 20 and the second call fills it.
  if (count > static_cast<int>(wanted.size())) {
    wanted.resize(static_cast<std::size_t>(count));
    count = tolvex_host_wait_set(wanted.data(), count, timeoutMs);
  }
  wanted.resize(static_cast<std::size_t>(std::clamp(count, 0, static_cast<int>(wanted.size()))));
  if (count < 0) *timeoutMs = -1;
  return wanted;
}

gboolean prepare(GSource* base, gint* timeout) {
  auto* source = reinterpret_cast<LoopSource*>(base);
  int wait = -1;
  std::vector<pollfd> wanted = waitSet(&wait);
  // Order counts in the comparison, so the same descriptors in another order are registered
  // afresh.
  if (!sameSet(wanted, *source->registered)) {
    for (gpointer tag : *source->tags) g_source_remove_unix_fd(base, tag);
    source->tags->clear();
    for (const pollfd& entry : wanted) source->tags->push_back(g_source_add_unix_fd(base, entry.fd, conditionOf(entry.events)));
    *source->registered = std::move(wanted);
  }
  *timeout = wait;
  return wait == 0;
}

gboolean check(GSource* base) {
  auto* source = reinterpret_cast<LoopSource*>(base);
  for (gpointer tag : *source->tags) {
    if (g_source_query_unix_fd(base, tag) != 0) return TRUE;
  }
  // No descriptors are requested here, just the timeout, since a timer may have come due during
  // the poll.
  int wait = -1;
  tolvex_host_wait_set(nullptr, 0, &wait);
  return wait == 0;
}

gboolean dispatch(GSource* /*source*/, GSourceFunc /*callback*/, gpointer /*data*/) {
  tolvex_host_tick();
  return G_SOURCE_CONTINUE;
}

void finalize(GSource* base) {
  auto* source = reinterpret_cast<LoopSource*>(base);
  delete source->registered;
  delete source->tags;
}

GSourceFuncs kFuncs = {prepare, check, dispatch, finalize, nullptr, nullptr};

}  // namespace

void attachLoopSource() {
  static bool attached = false;
  if (std::exchange(attached, true)) return;
  GSource* base = g_source_new(&kFuncs, sizeof(LoopSource));
  auto* source = reinterpret_cast<LoopSource*>(base);
  source->registered = new std::vector<pollfd>();
  source->tags = new std::vector<gpointer>();
  g_source_set_name(base, "tolvex run loop");
  g_source_attach(base, nullptr);
  // The context holds its own reference after the attach, so the source lives on.
  g_source_unref(base);
}

}  // namespace tolvex::gtk
