#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tolvex/linux/timer_queue.h"
#include "tolvex/linux/unique_fd.h"
#include "tolvex/platform/joined_loop.h"
#include "tolvex/platform/run_loop.h"

namespace tolvex::linux_host {

// A run loop on poll(2). Every RunLoop call is safe from any thread; callbacks
// run only inside the pump calls below, on the thread that makes them (pump
// from one thread only). It sleeps in poll() until the nearest due timer, a
// ready descriptor or a post from another thread.
//
// A turn runs ready descriptors, then the tasks queued by then, then the due
// timers. Tasks posted by those tasks and timers scheduled by those timers
// wait for the next turn, so work re-posting itself cannot starve the loop.
//
// With ClockMode::simulated the loop clock starts at 0 and moves only by
// advance(); real-time timers and descriptors keep running on CLOCK_MONOTONIC.
// Pending tasks and timers are dropped, never run, on destruction.
class PollRunLoop final : public platform::RunLoop {
 public:
  enum class ClockMode { real, simulated };

  explicit PollRunLoop(ClockMode mode = ClockMode::real);
  ~PollRunLoop() override;
  PollRunLoop(const PollRunLoop&) = delete;
  PollRunLoop& operator=(const PollRunLoop&) = delete;

  void post(platform::Task task) override;
  platform::TimerId postAfter(double seconds, platform::Task task) override;
  platform::TimerId postAfterRealTime(double seconds, platform::Task task) override;
  void cancel(platform::TimerId id) override;
  [[nodiscard]] double now() const override;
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

  // Waits up to maxWaitSeconds (real time) for something to do and runs what
  // is due; answers whether anything ran.
  bool runOnce(double maxWaitSeconds);
  // Runs what is due without blocking.
  void tick();
  // Pumps for that many real seconds; a simulated clock does not move.
  void runFor(double seconds);
  // Pumps until done() answers true or timeoutSeconds of real time have
  // passed; answers done().
  bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
  // Simulated clock only (does nothing in real mode): moves the clock forward,
  // running the timers due on the way in time order, each with now() at its
  // due time, and after each one every task posted until none is left.
  void advance(double seconds);

 private:
  struct Watch {
    unsigned events = 0;
    std::shared_ptr<std::function<void(unsigned)>> onReady;
    std::uint64_t generation = 0;
  };

  bool turn(double maxWaitSeconds);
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
  [[nodiscard]] int pollTimeoutLocked(double maxWaitSeconds, double realNow) const;
  bool dispatchReady(const std::vector<pollfd>& polled, const std::vector<std::uint64_t>& generations);
  bool runPostedTasks();
  bool runDueTimers();
  std::optional<platform::Task> popDueTimer(platform::TimerId idLimit, double realNow);
  platform::TimerId schedule(bool realTime, double seconds, platform::Task task);
  void wake() const;
  void drainWake() const;

  const ClockMode mode_;
  platform::JoinedLoop* joined_ = nullptr;
  UniqueFd wakeFd_;
  // The thread that pumps: it only sleeps inside turn(), which looks at the
  // tasks, timers and watches afresh before each poll, so its own calls need
  // no wake-up (a write and a read of the eventfd, and a spare turn).
  std::atomic<std::thread::id> pumpingThread_{};
  mutable std::mutex mutex_;
  std::deque<platform::Task> tasks_;
  TimerQueue clockTimers_;  // on the loop clock
  TimerQueue realTimers_;   // simulated mode only; in real mode both clocks are one
  std::map<int, Watch> watches_;
  double simulatedNow_ = 0;
  platform::TimerId nextTimerId_ = 1;
  std::uint64_t nextGeneration_ = 1;
};

}  // namespace tolvex::linux_host
