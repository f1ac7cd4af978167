#pragma once

#include <poll.h>

#include <vector>

namespace tolvex::platform {

// Another library's event loop (GLib's main context, for screens drawn in a
// window of their own) that the host's run loop drives: its descriptors join
// each wait, its time-out bounds it, and it runs its due work after each
// wait. Called on the main thread only.
class JoinedLoop {
 public:
  virtual ~JoinedLoop() = default;
  // Appends the descriptors to wait on and lowers timeoutMs (-1: none) to
  // when it next has work; answers how many it appended.
  virtual std::size_t prepare(std::vector<pollfd>& descriptors, int& timeoutMs) = 0;
  // After the wait: the descriptors prepare appended, with what poll found.
  // Answers whether it ran anything.
  virtual bool dispatch(const pollfd* polled, std::size_t count) = 0;
};

}  // namespace tolvex::platform
