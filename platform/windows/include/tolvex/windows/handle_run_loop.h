#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "tolvex/common/pumped_run_loop.h"

namespace tolvex::windows_host {

// The Windows run loop (see common::PumpedRunLoop): it sleeps in
// WaitForMultipleObjects on an event that posts from other threads set and
// one event per watched socket. Readiness itself is read with WSAPoll, so a
// watch is level-triggered as on Linux: a socket still readable after its
// callback is reported again.
class HandleRunLoop final : public common::PumpedRunLoop {
 public:
  using ClockMode = common::PumpedRunLoop::ClockMode;
  using Handle = void*;  // a HANDLE

  explicit HandleRunLoop(ClockMode mode = ClockMode::real);
  ~HandleRunLoop() override;
  HandleRunLoop(const HandleRunLoop&) = delete;
  HandleRunLoop& operator=(const HandleRunLoop&) = delete;

  // `fd` is a SOCKET (socket handles fit 32 bits). Watching makes the socket
  // non-blocking. A socket closed while watched gets kIoError once, at the
  // loop's next turn, and loses its watch; it never wakes the loop itself.
  void watch(int fd, unsigned events, std::function<void(unsigned ready)> onReady) override;
  void unwatch(int fd) override;

  // For a game whose own loop sleeps (MsgWaitForMultipleObjects, say): the
  // handles this loop waits on, its wake-up event first, and the
  // milliseconds until something falls due (-1: nothing is scheduled; 0:
  // work is waiting). The game sleeps on them and calls tick() when one is
  // signalled or time is up. There are at most MAXIMUM_WAIT_OBJECTS - 1 (63)
  // handles, so MsgWaitForMultipleObjects takes them all; with more watched
  // sockets than fit, the rest are not among them and the time-out is a few
  // milliseconds at most, so the game turns the loop often enough to see
  // them. A handle stays valid until the game's next tick() after the watch
  // it belongs to goes, even when another thread unwatched it.
  struct WaitSet {
    std::vector<Handle> handles;
    int timeoutMs = -1;
  };
  [[nodiscard]] WaitSet waitSet() const;

 private:
  struct Watch {
    unsigned events = 0;
    Handle event = nullptr;  // WSAEventSelect's event object
    std::shared_ptr<std::function<void(unsigned)>> onReady;
    std::uint64_t generation = 0;
  };
  struct Polled;

  bool waitAndDispatch(int timeoutMs) override;
  void wakeWaiter() const override;
  // Resets the watched sockets' events and reads their readiness.
  Polled pollWatched();
  bool dispatchReady(const Polled& polled);
  // On the pump thread, when no wait on them can be pending.
  void closeRetiredEvents();

  Handle wakeEvent_ = nullptr;  // auto-reset
  mutable std::mutex mutex_;
  std::map<int, Watch> watches_;
  // Events of unwatched sockets, left for the pump thread to close.
  std::vector<Handle> retiredEvents_;
  std::uint64_t nextGeneration_ = 1;
};

}  // namespace tolvex::windows_host
