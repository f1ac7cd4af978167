#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "tolvex/common/timer_queue.h"
#include "tolvex/platform/run_loop.h"

namespace tolvex::common {

// The part of a run loop every system shares: posted tasks, timers on the
// loop clock and on real time, and the pump calls. Every RunLoop call is safe
// from any thread; callbacks run only inside the pump calls below, on the
// thread that makes them (pump from one thread only). A system's loop adds
// the wait: it sleeps until the nearest due timer, a watched source is ready
// or a post from another thread wakes it (poll(2) on Linux,
// WaitForMultipleObjects on Windows).
//
// A turn runs ready sources, then the tasks queued by then, then the due
// timers. Tasks posted by those tasks and timers scheduled by those timers
// wait for the next turn, so work re-posting itself cannot starve the loop.
//
// With ClockMode::simulated the loop clock starts at 0 and moves only by
// advance(); real-time timers and watched sources keep running on the
// monotonic clock. Pending tasks and timers are dropped, never run, on
// destruction.
class PumpedRunLoop : public platform::RunLoop {
 public:
  enum class ClockMode { real, simulated };

  ~PumpedRunLoop() override;
  PumpedRunLoop(const PumpedRunLoop&) = delete;
  PumpedRunLoop& operator=(const PumpedRunLoop&) = delete;

  void post(platform::Task task) final;
  platform::TimerId postAfter(double seconds, platform::Task task) final;
  platform::TimerId postAfterRealTime(double seconds, platform::Task task) final;
  void cancel(platform::TimerId id) final;
  [[nodiscard]] double now() const final;
  [[nodiscard]] std::shared_ptr<platform::ThreadPoster> threadPoster() final { return poster_; }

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

 protected:
  explicit PumpedRunLoop(ClockMode mode);

  // The system's wait: sleeps for up to timeoutMs (-1: no limit, 0: not at
  // all) until a watched source is ready or wakeWaiter() is called, then runs
  // the ready sources' callbacks. Answers whether any ran.
  virtual bool waitAndDispatch(int timeoutMs) = 0;
  // Ends a wait in progress, or the next one, from any thread.
  virtual void wakeWaiter() const = 0;

  // Milliseconds until the next timer is due, bounded by maxWaitSeconds: 0
  // when tasks are waiting, -1 when nothing bounds the wait.
  [[nodiscard]] int waitTimeoutMs(double maxWaitSeconds) const;
  // Tells a waiting pump thread that something changed (not needed on the
  // pump thread itself, which looks afresh before each wait).
  void wake() const;
  // Stops the thread poster and drops the pending tasks and timers without
  // running them. A system's loop calls it first in its destructor, while
  // its waiter is still there: a dropped task's destructor may post again,
  // which wakes the waiter.
  void closeDown();

 private:
  bool turn(double maxWaitSeconds);
  [[nodiscard]] int waitTimeoutLocked(double maxWaitSeconds, double realNow) const;
  bool runPostedTasks();
  bool runDueTimers();
  std::optional<platform::Task> popDueTimer(platform::TimerId idLimit, double realNow);
  platform::TimerId schedule(bool realTime, double seconds, platform::Task task);

  const ClockMode mode_;
  const std::shared_ptr<platform::ThreadPoster> poster_;
  // The thread that pumps: it only sleeps inside turn(), which looks at the
  // tasks and timers afresh before each wait, so its own calls need no
  // wake-up (a signal, its drain, and a spare turn).
  std::atomic<std::thread::id> pumpingThread_{};
  mutable std::mutex mutex_;
  std::deque<platform::Task> tasks_;
  TimerQueue clockTimers_;  // on the loop clock
  TimerQueue realTimers_;   // simulated mode only; in real mode both clocks are one
  double simulatedNow_ = 0;
  platform::TimerId nextTimerId_ = 1;
};

// Seconds on the system's monotonic clock.
double monotonicSeconds();

}  // namespace tolvex::common
