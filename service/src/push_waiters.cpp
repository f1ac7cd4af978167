#include "push_waiters.h"

#include <algorithm>

namespace tolvex::sandbox {

void PushWaiters::wait(const std::string& tokenHash, std::int64_t seen, const RequestWaker& waker) {
  std::unique_lock lock(mutex_);
  Device& device = devices_[tokenHash];
  // A push that was stored after the poll looked, and before it was held.
  if (device.newest > seen) {
    lock.unlock();
    waker.wake();
    return;
  }
  // Polls that timed out or whose client left need no waking.
  std::erase_if(device.waiting, [](const RequestWaker& held) { return !held.pending(); });
  device.waiting.push_back(waker);
}

void PushWaiters::published(const std::string& tokenHash, std::int64_t id) {
  std::vector<RequestWaker> woken;
  {
    std::lock_guard lock(mutex_);
    Device& device = devices_[tokenHash];
    device.newest = std::max(device.newest, id);
    woken.swap(device.waiting);
  }
  for (const RequestWaker& waker : woken) waker.wake();
}

}  // namespace tolvex::sandbox
