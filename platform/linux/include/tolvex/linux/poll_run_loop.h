#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "tolvex/common/pumped_run_loop.h"
#include "tolvex/common/unique_fd.h"
#include "tolvex/platform/joined_loop.h"

namespace tolvex::linux_host {

// The Linux run loop (see common::PumpedRunLoop): it sleeps in poll(2) on the
// watched descriptors and an eventfd that posts from other threads write to.
class PollRunLoop final : public common::PumpedRunLoop {
 public:
  using ClockMode = common::PumpedRunLoop::ClockMode;

  explicit PollRunLoop(ClockMode mode = ClockMode::real);
  ~PollRunLoop() override;
  PollRunLoop(const PollRunLoop&) = delete;
  PollRunLoop& operator=(const PollRunLoop&) = delete;

  // A descriptor the kernel reports as not open (POLLNVAL) gets kIoError once
  // and loses its watch, so a forgotten unwatch cannot spin the loop.
  void watch(int fd, unsigned events, std::function<void(unsigned ready)> onReady) override;
  void unwatch(int fd) override;

  // For an outer loop that drives this one (GLib's main context): the
  // descriptors this loop waits on, its wake-up included, and the milliseconds
  // until a timer falls due (-1: none is scheduled; 0: work is waiting). The
  // outer loop sleeps on them and calls tick() when one is ready or time is up.
  struct WaitSet {
    std::vector<pollfd> descriptors;
    int timeoutMs = -1;
  };
  [[nodiscard]] WaitSet waitSet() const;

  // Drives another loop from this one's thread (see JoinedLoop); none stops.
  // The joined loop must outlive the join.
  void join(platform::JoinedLoop* joined) { joined_ = joined; }

 private:
  struct Watch {
    unsigned events = 0;
    std::shared_ptr<std::function<void(unsigned)>> onReady;
    std::uint64_t generation = 0;
  };

  bool waitAndDispatch(int timeoutMs) override;
  void wakeWaiter() const override;
  // What a turn polls, and the watches' generations when it began.
  struct TurnLists {
    std::vector<pollfd> polled;
    std::vector<std::uint64_t> generations;
    bool inUse = false;
    // Marks the lists taken for a turn and empties them when it ends.
    struct Use {
      explicit Use(TurnLists& lists) : taken(lists) { taken.inUse = true; }
      ~Use() {
        taken.polled.clear();
        taken.generations.clear();
        taken.inUse = false;
      }
      Use(const Use&) = delete;
      Use& operator=(const Use&) = delete;
      TurnLists& taken;
    };
  };
  [[nodiscard]] WaitSet ownWaitSetLocked() const;
  bool dispatchReady(const std::vector<pollfd>& polled, const std::vector<std::uint64_t>& generations);
  void drainWake() const;

  platform::JoinedLoop* joined_ = nullptr;
  common::UniqueFd wakeFd_;
  mutable std::mutex mutex_;
  std::map<int, Watch> watches_;
  std::uint64_t nextGeneration_ = 1;
};

}  // namespace tolvex::linux_host
