#pragma once

#include <glib.h>

#include <vector>

#include "tolvex/platform/joined_loop.h"

namespace tolvex::gtk {

// GLib's default main context run from the host's loop, for screens in a
// window of their own: the game pumps the host (tolvex_host_tick, or its
// wait set) and GTK's events, frames and WebKit's messages come with it.
// The main thread owns the context from the first use on.
class GlibJoinedLoop final : public platform::JoinedLoop {
 public:
  std::size_t prepare(std::vector<pollfd>& descriptors, int& timeoutMs) override;
  bool dispatch(const pollfd* polled, std::size_t count) override;

 private:
  bool owned();

  std::vector<GPollFD> queried_;
  gint priority_ = 0;
  bool prepared_ = false;
  bool owner_ = false;
};

}  // namespace tolvex::gtk
