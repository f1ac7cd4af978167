/*
 * Runs a loop's waiting on poll(). Watches live in a map guarded by mutex_; each turn copies them
 * into a descriptor list, polls without the lock and then calls back the ready ones. An eventfd at
 * the head of the list interrupts a wait when the watches change. A joined source can add its own
 * descriptors to the same poll. Callbacks may change the watches mid-turn, so each watch carries a
 * generation number that exposes results belonging to an earlier one.
 */
#include "tolvex/linux/poll_run_loop.h"

#include <sys/eventfd.h>

#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

namespace tolvex::linux_host {
namespace {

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
  // Errors get through even if not asked for. A hang-up on a watch for reading gives readable and
  // error together; on one for writing only, just error.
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

PollRunLoop::PollRunLoop(ClockMode mode)
    : common::PumpedRunLoop(mode), wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (!wakeFd_.valid()) {
    throw std::system_error(errno, std::generic_category(), "eventfd");
  }
}

PollRunLoop::~PollRunLoop() {
  closeDown();
  // The watches are moved out under the lock but destroyed after it is released, so destructors of
  // objects the callbacks captured do not run while mutex_ is held.
  std::map<int, Watch> watches;
  {
    const std::lock_guard lock(mutex_);
    watches.swap(watches_);
  }
}

void PollRunLoop::watch(int fd, unsigned events, std::function<void(unsigned ready)> onReady) {
  // Holds the old callback until the lock is released, as its destruction may run arbitrary code.
  Watch replaced;
  {
    const std::lock_guard lock(mutex_);
    Watch& slot = watches_[fd];
    replaced = std::exchange(slot, Watch{events, std::make_shared<std::function<void(unsigned)>>(std::move(onReady)),
                                         nextGeneration_++});
  }
  // A poll already waiting still has the old descriptors; waking it lets the next turn pick up the
  // new ones.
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

bool PollRunLoop::waitAndDispatch(int timeoutMs) {
  // A thread's outermost turn reuses its lists; a turn a callback makes inside it has lists of its own.
  thread_local TurnLists reused;
  TurnLists nested;
  TurnLists& lists = reused.inUse ? nested : reused;
  const TurnLists::Use use(lists);
  std::vector<pollfd>& polled = lists.polled;
  std::vector<std::uint64_t>& generations = lists.generations;
  {
    const std::lock_guard lock(mutex_);
    polled.reserve(watches_.size() + 1);
    generations.reserve(watches_.size() + 1);
    polled.push_back(pollfd{wakeFd_.get(), POLLIN, 0});
    // A placeholder for the wake descriptor, so that polled[i] and generations[i] describe the
    // same watch.
    generations.push_back(0);
    for (const auto& [fd, w] : watches_) {
      polled.push_back(pollfd{fd, pollEvents(w.events), 0});
      generations.push_back(w.generation);
    }
  }
  // Marks where the loop's own entries end: those from here on belong to the joined source.
  const std::size_t own = polled.size();
  const std::size_t joined = joined_ ? joined_->prepare(polled, timeoutMs) : 0;
  const int count = ::poll(polled.data(), polled.size(), timeoutMs);
  if (count < 0 && errno != EINTR) {
    throw std::system_error(errno, std::generic_category(), "poll");
  }
  if (count < 0) {
    // An interrupted poll reports nothing, so the results are cleared before the joined source
    // looks at them.
    for (pollfd& entry : polled) entry.revents = 0;
  }
  bool ran = joined_ && joined_->dispatch(polled.data() + own, joined);
  // Cuts off the joined entries, which have no generations, before dispatchReady walks the list.
  polled.resize(own);
  if (count > 0) {
    if (polled.front().revents != 0) {
      // Drained before the callbacks run, so a wake raised by one of them stays pending and ends
      // the next wait at once.
      drainWake();
    }
    ran = dispatchReady(polled, generations) || ran;
  }
  return ran;
}

PollRunLoop::WaitSet PollRunLoop::waitSet() const {
  WaitSet set;
  {
    const std::lock_guard lock(mutex_);
    set = ownWaitSetLocked();
  }
  set.timeoutMs = waitTimeoutMs(std::numeric_limits<double>::infinity());
  if (joined_) joined_->prepare(set.descriptors, set.timeoutMs);
  return set;
}

// The caller must hold mutex_. The wake descriptor is included, so whoever polls this set also
// notices changed watches.
PollRunLoop::WaitSet PollRunLoop::ownWaitSetLocked() const {
  WaitSet set;
  set.descriptors.reserve(watches_.size() + 1);
  set.descriptors.push_back(pollfd{wakeFd_.get(), POLLIN, 0});
  for (const auto& [fd, w] : watches_) set.descriptors.push_back(pollfd{fd, pollEvents(w.events), 0});
  return set;
}

// Looks each watch up again under the lock but calls it without, so a callback may itself watch or
// unwatch. Starts at 1 to pass over the wake descriptor.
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
      // Sharing ownership keeps the function alive while it runs, even if it unwatches its own
      // descriptor.
      onReady = found->second.onReady;
      // The descriptor is not open. Left in the map, it would make every later poll return
      // immediately; its callback still hears of the error once.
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

void PollRunLoop::wakeWaiter() const {
  const std::uint64_t one = 1;
  // A full counter already means "wake up".
  [[maybe_unused]] const auto written = ::write(wakeFd_.get(), &one, sizeof one);
}

void PollRunLoop::drainWake() const {
  std::uint64_t count = 0;
  // One read resets the eventfd's counter to zero, however many wakes were added. With nothing
  // pending it returns at once, as the descriptor is non-blocking.
  [[maybe_unused]] const auto got = ::read(wakeFd_.get(), &count, sizeof count);
}

}  // namespace tolvex::linux_host
