/*
 * Runs posted tasks and timers on the thread that pumps the loop, while post, schedule and cancel
 * change the shared queues under mutex_. Each turn waits in waitAndDispatch, then runs posted
 * tasks, then due timers; runOnce, tick, runFor and runUntil are built on it. Callbacks run with
 * the mutex released, so they may post, schedule or cancel. Wait limits are measured on the steady
 * clock in both modes, and only advance moves the simulated clock.
 */
#include "tolvex/common/pumped_run_loop.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <utility>

namespace tolvex::common {
namespace {

// Negative and NaN delays mean "as soon as possible".
double sanitizedDelay(double seconds) { return seconds > 0 ? seconds : 0; }

}  // namespace

// The steady clock is not affected by changes to the system time, so due times stay valid across
// them.
double monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PumpedRunLoop::PumpedRunLoop(ClockMode mode) : mode_(mode), poster_(std::make_shared<platform::ThreadPoster>(*this)) {}

PumpedRunLoop::~PumpedRunLoop() { closeDown(); }

void PumpedRunLoop::closeDown() {
  // Detached first, before the queues are emptied below.
  poster_->detach();
  // Dropped work is destroyed outside the lock and off the members, so a
  // destructor that posts or cancels finds a consistent loop.
  std::deque<platform::Task> tasks;
  TimerQueue clockTimers;
  TimerQueue realTimers;
  {
    const std::lock_guard lock(mutex_);
    tasks.swap(tasks_);
    std::swap(clockTimers, clockTimers_);
    std::swap(realTimers, realTimers_);
  }
}

void PumpedRunLoop::post(platform::Task task) {
  {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // Called after the lock is released, so a woken thread does not run straight into a held mutex.
  wake();
}

platform::TimerId PumpedRunLoop::postAfter(double seconds, platform::Task task) {
  return schedule(false, seconds, std::move(task));
}

platform::TimerId PumpedRunLoop::postAfterRealTime(double seconds, platform::Task task) {
  return schedule(true, seconds, std::move(task));
}

platform::TimerId PumpedRunLoop::schedule(bool realTime, double seconds, platform::Task task) {
  const double delay = sanitizedDelay(seconds);
  // In real mode both kinds of timer share clockTimers_, since both follow the steady clock; a
  // separate queue is needed only when the loop's clock is simulated.
  const bool onRealQueue = realTime && mode_ == ClockMode::simulated;
  platform::TimerId id = 0;
  {
    const std::lock_guard lock(mutex_);
    // One counter serves both queues, so an id names one timer in either, and a smaller id means
    // scheduled earlier. cancel and the id limits in popDue rely on this.
    id = nextTimerId_++;
    if (onRealQueue) {
      realTimers_.add(id, monotonicSeconds() + delay, std::move(task));
    } else {
      const double base = mode_ == ClockMode::simulated ? simulatedNow_ : monotonicSeconds();
      clockTimers_.add(id, base + delay, std::move(task));
    }
  }
  wake();
  return id;
}

// Dropped callbacks are destroyed outside the lock: their destructors may
// call back into the loop.
void PumpedRunLoop::cancel(platform::TimerId id) {
  // Declared before the lock so that it is destroyed after the lock is released.
  std::optional<platform::Task> dropped;
  const std::lock_guard lock(mutex_);
  dropped = clockTimers_.cancel(id);
  if (!dropped) {
    dropped = realTimers_.cancel(id);
  }
}

double PumpedRunLoop::now() const {
  if (mode_ == ClockMode::real) {
    return monotonicSeconds();
  }
  const std::lock_guard lock(mutex_);
  return simulatedNow_;
}

bool PumpedRunLoop::runOnce(double maxWaitSeconds) {
  const double deadline = monotonicSeconds() + sanitizedDelay(maxWaitSeconds);
  for (;;) {
    // A turn can end early with nothing run, for example after a bare wake, so the wait goes on
    // with the time that is left. Even a zero wait gets one turn.
    if (turn(deadline - monotonicSeconds())) {
      return true;
    }
    if (monotonicSeconds() >= deadline) {
      return false;
    }
  }
}

void PumpedRunLoop::tick() { turn(0); }

void PumpedRunLoop::runFor(double seconds) {
  const double deadline = monotonicSeconds() + sanitizedDelay(seconds);
  // runOnce returns as soon as something ran, so it is repeated until the time is up. In simulated
  // mode this spends real time and leaves the simulated clock where it was.
  do {
    runOnce(deadline - monotonicSeconds());
  } while (monotonicSeconds() < deadline);
}

bool PumpedRunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
  const double deadline = monotonicSeconds() + sanitizedDelay(timeoutSeconds);
  // The condition is tested before the time limit, so one fulfilled by the last runOnce still
  // counts. With a zero timeout it is tested once and no turn runs.
  while (!done()) {
    const double remaining = deadline - monotonicSeconds();
    if (remaining <= 0) {
      return false;
    }
    runOnce(remaining);
  }
  return true;
}

void PumpedRunLoop::advance(double seconds) {
  if (mode_ != ClockMode::simulated) {
    return;
  }
  double target = 0;
  {
    const std::lock_guard lock(mutex_);
    target = simulatedNow_ + sanitizedDelay(seconds);
  }
  for (;;) {
    // Posted work, including what it posts in turn, runs before the clock moves on to the next
    // timer.
    while (runPostedTasks()) {
    }
    std::optional<std::pair<double, platform::Task>> due;
    {
      const std::lock_guard lock(mutex_);
      // The current nextTimerId_ lets timers added by callbacks during this call run too.
      // Advancing from 0 by 10, a timer due at 3 that schedules another after 4 makes that one run
      // at 7. Timers in realTimers_ are left alone.
      due = clockTimers_.popDue(target, nextTimerId_);
      if (!due) {
        simulatedNow_ = target;
        return;
      }
      // The callback must see its own due time as now, because its new delays count from there.
      // The maximum keeps an overdue timer from turning the clock back.
      simulatedNow_ = std::max(simulatedNow_, due->first);
    }
    due->second();
  }
}

bool PumpedRunLoop::turn(double maxWaitSeconds) {
  pumpingThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  bool ran = waitAndDispatch(waitTimeoutMs(maxWaitSeconds));
  // The call stands left of || so that it is made even when something already ran; the other way
  // round, dispatched events would hold back tasks and timers.
  ran = runPostedTasks() || ran;
  ran = runDueTimers() || ran;
  return ran;
}

int PumpedRunLoop::waitTimeoutMs(double maxWaitSeconds) const {
  const std::lock_guard lock(mutex_);
  return waitTimeoutLocked(maxWaitSeconds, monotonicSeconds());
}

int PumpedRunLoop::waitTimeoutLocked(double maxWaitSeconds, double realNow) const {
  if (!tasks_.empty()) {
    return 0;
  }
  double wait = maxWaitSeconds;
  if (const auto due = clockTimers_.nextDue()) {
    // A simulated clock does not move while we sleep: only a timer already
    // due shortens the wait.
    const double clockNow = mode_ == ClockMode::simulated ? simulatedNow_ : realNow;
    if (mode_ == ClockMode::real || *due <= clockNow) {
      wait = std::min(wait, *due - clockNow);
    }
  }
  if (const auto due = realTimers_.nextDue()) {
    wait = std::min(wait, *due - realNow);
  }
  // No limit and no timer to wait for: -1 stands for an endless wait.
  if (std::isinf(wait) && wait > 0) {
    return -1;
  }
  // Written as a negation so that NaN gives no wait, as overdue timers do with their negative
  // rest.
  if (!(wait > 0)) {
    return 0;
  }
  // Round up: waking a fraction early would find nothing due and spin.
  const double ms = std::ceil(wait * 1000.0);
  // 0.0015 s becomes 2 ms. Waits beyond about 24.8 days are capped, as the cast to int would
  // overflow; runOnce then waits again for the rest.
  return ms >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

bool PumpedRunLoop::runPostedTasks() {
  std::size_t pending = 0;
  {
    const std::lock_guard lock(mutex_);
    // Only tasks queued at this point run in this pass. A task that posts itself again therefore
    // waits for the next pass and cannot keep timers from running.
    pending = tasks_.size();
  }
  bool ran = false;
  for (; pending > 0; --pending) {
    platform::Task task;
    {
      const std::lock_guard lock(mutex_);
      // The queue can be shorter than counted: a task may have pumped the loop itself or closed it
      // down.
      if (tasks_.empty()) {
        break;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ran = true;
  }
  return ran;
}

bool PumpedRunLoop::runDueTimers() {
  platform::TimerId idLimit = 0;
  {
    const std::lock_guard lock(mutex_);
    // Timers scheduled by the callbacks below get ids from this limit on and wait for a later
    // turn, so a timer that renews itself with zero delay cannot hold the loop here.
    idLimit = nextTimerId_;
  }
  const double realNow = monotonicSeconds();
  bool ran = false;
  while (auto task = popDueTimer(idLimit, realNow)) {
    (*task)();
    ran = true;
  }
  return ran;
}

std::optional<platform::Task> PumpedRunLoop::popDueTimer(platform::TimerId idLimit, double realNow) {
  const std::lock_guard lock(mutex_);
  const double clockNow = mode_ == ClockMode::simulated ? simulatedNow_ : realNow;
  if (auto due = clockTimers_.popDue(clockNow, idLimit)) {
    return std::move(due->second);
  }
  if (auto due = realTimers_.popDue(realNow, idLimit)) {
    return std::move(due->second);
  }
  return std::nullopt;
}

void PumpedRunLoop::wake() const {
  // The thread that last ran a turn is awake if it gets here, and it works out its wait anew, with
  // the queued work in view, before it sleeps again.
  if (pumpingThread_.load(std::memory_order_relaxed) == std::this_thread::get_id()) return;
  wakeWaiter();
}

}  // namespace tolvex::common
