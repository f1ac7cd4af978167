#include "tolvex/linux/poll_run_loop.h"

#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

namespace tolvex::linux_host {
namespace {

double monotonicSeconds() {
  // steady_clock is CLOCK_MONOTONIC with libstdc++ on Linux.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Negative and NaN delays mean "as soon as possible".
double sanitizedDelay(double seconds) { return seconds > 0 ? seconds : 0; }

unsigned readyEvents(short revents, unsigned wanted) {
  unsigned ready = 0;
  if ((revents & POLLIN) != 0) {
    ready |= platform::kIoReadable;
  }
  if ((revents & POLLOUT) != 0) {
    ready |= platform::kIoWritable;
  }
  if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
    ready |= platform::kIoError;
  }
  // A hung-up peer reads as end of file, which a reader must see.
  if ((revents & POLLHUP) != 0 && (wanted & platform::kIoReadable) != 0) {
    ready |= platform::kIoReadable;
  }
  return ready & (wanted | platform::kIoError);
}

short pollEvents(unsigned events) {
  short wanted = 0;
  if ((events & platform::kIoReadable) != 0) {
    wanted |= POLLIN;
  }
  if ((events & platform::kIoWritable) != 0) {
    wanted |= POLLOUT;
  }
  return wanted;
}

}  // namespace

PollRunLoop::PollRunLoop(ClockMode mode) : mode_(mode), wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (!wakeFd_.valid()) {
    throw std::system_error(errno, std::generic_category(), "eventfd");
  }
}

PollRunLoop::~PollRunLoop() {
  // Dropped work is destroyed outside the lock and off the members, so a
  // destructor that posts or cancels finds a consistent loop.
  std::deque<platform::Task> tasks;
  TimerQueue clockTimers;
  TimerQueue realTimers;
  std::map<int, Watch> watches;
  {
    const std::lock_guard lock(mutex_);
    tasks.swap(tasks_);
    std::swap(clockTimers, clockTimers_);
    std::swap(realTimers, realTimers_);
    watches.swap(watches_);
  }
}

void PollRunLoop::post(platform::Task task) {
  {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake();
}

platform::TimerId PollRunLoop::postAfter(double seconds, platform::Task task) {
  return schedule(false, seconds, std::move(task));
}

platform::TimerId PollRunLoop::postAfterRealTime(double seconds, platform::Task task) {
  return schedule(true, seconds, std::move(task));
}

platform::TimerId PollRunLoop::schedule(bool realTime, double seconds, platform::Task task) {
  const double delay = sanitizedDelay(seconds);
  const bool onRealQueue = realTime && mode_ == ClockMode::simulated;
  platform::TimerId id = 0;
  {
    const std::lock_guard lock(mutex_);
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
void PollRunLoop::cancel(platform::TimerId id) {
  std::optional<platform::Task> dropped;
  const std::lock_guard lock(mutex_);
  dropped = clockTimers_.cancel(id);
  if (!dropped) {
    dropped = realTimers_.cancel(id);
  }
}

double PollRunLoop::now() const {
  if (mode_ == ClockMode::real) {
    return monotonicSeconds();
  }
  const std::lock_guard lock(mutex_);
  return simulatedNow_;
}

void PollRunLoop::watch(int fd, unsigned events, std::function<void(unsigned ready)> onReady) {
  Watch replaced;
  {
    const std::lock_guard lock(mutex_);
    Watch& slot = watches_[fd];
    replaced = std::exchange(slot, Watch{events, std::make_shared<std::function<void(unsigned)>>(std::move(onReady)),
                                         nextGeneration_++});
  }
  wake();
}

void PollRunLoop::unwatch(int fd) {
  Watch removed;
  {
    const std::lock_guard lock(mutex_);
    const auto found = watches_.find(fd);
    if (found == watches_.end()) {
      return;
    }
    removed = std::move(found->second);
    watches_.erase(found);
  }
  wake();
}

bool PollRunLoop::runOnce(double maxWaitSeconds) {
  const double deadline = monotonicSeconds() + sanitizedDelay(maxWaitSeconds);
  for (;;) {
    if (turn(deadline - monotonicSeconds())) {
      return true;
    }
    if (monotonicSeconds() >= deadline) {
      return false;
    }
  }
}

void PollRunLoop::tick() { turn(0); }

void PollRunLoop::runFor(double seconds) {
  const double deadline = monotonicSeconds() + sanitizedDelay(seconds);
  do {
    runOnce(deadline - monotonicSeconds());
  } while (monotonicSeconds() < deadline);
}

bool PollRunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
  const double deadline = monotonicSeconds() + sanitizedDelay(timeoutSeconds);
  while (!done()) {
    const double remaining = deadline - monotonicSeconds();
    if (remaining <= 0) {
      return false;
    }
    runOnce(remaining);
  }
  return true;
}

void PollRunLoop::advance(double seconds) {
  if (mode_ != ClockMode::simulated) {
    return;
  }
  double target = 0;
  {
    const std::lock_guard lock(mutex_);
    target = simulatedNow_ + sanitizedDelay(seconds);
  }
  for (;;) {
    while (runPostedTasks()) {
    }
    std::optional<std::pair<double, platform::Task>> due;
    {
      const std::lock_guard lock(mutex_);
      due = clockTimers_.popDue(target, nextTimerId_);
      if (!due) {
        simulatedNow_ = target;
        return;
      }
      simulatedNow_ = std::max(simulatedNow_, due->first);
    }
    due->second();
  }
}

bool PollRunLoop::turn(double maxWaitSeconds) {
  pumpingThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  // A thread's outermost turn reuses its lists; a turn a callback makes inside it has lists of its own.
  thread_local TurnLists reused;
  TurnLists nested;
  TurnLists& lists = reused.inUse ? nested : reused;
  const TurnLists::Use use(lists);
  std::vector<pollfd>& polled = lists.polled;
  std::vector<std::uint64_t>& generations = lists.generations;
  int timeoutMs = 0;
  {
    const std::lock_guard lock(mutex_);
    polled.reserve(watches_.size() + 1);
    generations.reserve(watches_.size() + 1);
    polled.push_back(pollfd{wakeFd_.get(), POLLIN, 0});
    generations.push_back(0);
    for (const auto& [fd, w] : watches_) {
      polled.push_back(pollfd{fd, pollEvents(w.events), 0});
      generations.push_back(w.generation);
    }
    timeoutMs = pollTimeoutLocked(maxWaitSeconds, monotonicSeconds());
  }
  const std::size_t own = polled.size();
  const std::size_t joined = joined_ ? joined_->prepare(polled, timeoutMs) : 0;
  const int count = ::poll(polled.data(), polled.size(), timeoutMs);
  if (count < 0 && errno != EINTR) {
    throw std::system_error(errno, std::generic_category(), "poll");
  }
  if (count < 0) {
    for (pollfd& entry : polled) entry.revents = 0;
  }
  bool ran = joined_ && joined_->dispatch(polled.data() + own, joined);
  polled.resize(own);
  if (count > 0) {
    if (polled.front().revents != 0) {
      drainWake();
    }
    ran = dispatchReady(polled, generations) || ran;
  }
  ran = runPostedTasks() || ran;
  ran = runDueTimers() || ran;
  return ran;
}

PollRunLoop::WaitSet PollRunLoop::waitSet() const {
  WaitSet set;
  {
    const std::lock_guard lock(mutex_);
    set = ownWaitSetLocked();
  }
  if (joined_) joined_->prepare(set.descriptors, set.timeoutMs);
  return set;
}

PollRunLoop::WaitSet PollRunLoop::ownWaitSetLocked() const {
  WaitSet set;
  set.descriptors.reserve(watches_.size() + 1);
  set.descriptors.push_back(pollfd{wakeFd_.get(), POLLIN, 0});
  for (const auto& [fd, w] : watches_) set.descriptors.push_back(pollfd{fd, pollEvents(w.events), 0});
  set.timeoutMs = pollTimeoutLocked(std::numeric_limits<double>::infinity(), monotonicSeconds());
  return set;
}

int PollRunLoop::pollTimeoutLocked(double maxWaitSeconds, double realNow) const {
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
  if (std::isinf(wait) && wait > 0) {
    return -1;
  }
  if (!(wait > 0)) {
    return 0;
  }
  // Round up: waking a fraction early would find nothing due and spin.
  const double ms = std::ceil(wait * 1000.0);
  return ms >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

bool PollRunLoop::dispatchReady(const std::vector<pollfd>& polled, const std::vector<std::uint64_t>& generations) {
  bool ran = false;
  for (std::size_t i = 1; i < polled.size(); ++i) {
    if (polled[i].revents == 0) {
      continue;
    }
    std::shared_ptr<std::function<void(unsigned)>> onReady;
    unsigned ready = 0;
    {
      const std::lock_guard lock(mutex_);
      const auto found = watches_.find(polled[i].fd);
      // Unwatched or replaced by an earlier callback of this turn.
      if (found == watches_.end() || found->second.generation != generations[i]) {
        continue;
      }
      ready = readyEvents(polled[i].revents, found->second.events);
      onReady = found->second.onReady;
      if ((polled[i].revents & POLLNVAL) != 0) {
        watches_.erase(found);
      }
    }
    if (ready != 0) {
      (*onReady)(ready);
      ran = true;
    }
  }
  return ran;
}

bool PollRunLoop::runPostedTasks() {
  std::size_t pending = 0;
  {
    const std::lock_guard lock(mutex_);
    pending = tasks_.size();
  }
  bool ran = false;
  for (; pending > 0; --pending) {
    platform::Task task;
    {
      const std::lock_guard lock(mutex_);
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

bool PollRunLoop::runDueTimers() {
  platform::TimerId idLimit = 0;
  {
    const std::lock_guard lock(mutex_);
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

std::optional<platform::Task> PollRunLoop::popDueTimer(platform::TimerId idLimit, double realNow) {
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

void PollRunLoop::wake() const {
  if (pumpingThread_.load(std::memory_order_relaxed) == std::this_thread::get_id()) return;
  const std::uint64_t one = 1;
  // A full counter already means "wake up".
  [[maybe_unused]] const auto written = ::write(wakeFd_.get(), &one, sizeof one);
}

void PollRunLoop::drainWake() const {
  std::uint64_t count = 0;
  [[maybe_unused]] const auto got = ::read(wakeFd_.get(), &count, sizeof count);
}

}  // namespace tolvex::linux_host
