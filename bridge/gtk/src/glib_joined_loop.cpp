/*
 * Splits one turn of GLib's default main context around a poll the caller makes. prepare() appends
 * GLib's descriptors and shortens the timeout; dispatch() takes the results in the same order and
 * runs what is ready. They share queried_ and priority_, so each dispatch() needs its own
 * prepare().
 */
#include "glib_joined_loop.h"

#include <algorithm>

namespace tolvex::gtk {

bool GlibJoinedLoop::owned() {
  // Kept for good: another owner (a GLib loop of the game's own) would make this one idle.
  if (!owner_) owner_ = g_main_context_acquire(g_main_context_default()) != FALSE;
  return owner_;
}

std::size_t GlibJoinedLoop::prepare(std::vector<pollfd>& descriptors, int& timeoutMs) {
  prepared_ = false;
  if (!owned()) return 0;
  g_main_context_prepare(g_main_context_default(), &priority_);
  gint wait = -1;
  queried_.resize(std::max<std::size_t>(queried_.size(), 8));
  gint count = g_main_context_query(g_main_context_default(), priority_, &wait, queried_.data(), static_cast<gint>(queried_.size()));
  // A count above the buffer's size means the list was cut short, so it is queried again with
  // room.
  if (count > static_cast<gint>(queried_.size())) {
    queried_.resize(static_cast<std::size_t>(count));
    count = g_main_context_query(g_main_context_default(), priority_, &wait, queried_.data(), count);
  }
  queried_.resize(static_cast<std::size_t>(std::max(count, 0)));
  for (const GPollFD& entry : queried_) {
    descriptors.push_back(pollfd{entry.fd, static_cast<short>(entry.events), 0});
  }
  // A negative value means no deadline on either side: wait 10 turns timeoutMs -1 into 10, but
  // leaves 5 alone.
  if (wait >= 0 && (timeoutMs < 0 || wait < timeoutMs)) timeoutMs = wait;
  prepared_ = true;
  return queried_.size();
}

bool GlibJoinedLoop::dispatch(const pollfd* polled, std::size_t count) {
  if (!prepared_ || count != queried_.size()) return false;
  prepared_ = false;
  // Results match by position, hence the count check above.
  for (std::size_t i = 0; i < count; ++i) queried_[i].revents = static_cast<gushort>(polled[i].revents);
  if (!g_main_context_check(g_main_context_default(), priority_, queried_.data(), static_cast<gint>(queried_.size()))) return false;
  g_main_context_dispatch(g_main_context_default());
  return true;
}

}  // namespace tolvex::gtk
