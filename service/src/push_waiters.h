#pragma once

#include "http_front_end.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvex::sandbox {

// The polls each device holds open, in memory. A poll that has seen a
// device's pushes up to an id is woken by the next push stored for it, at
// once when one was stored since it looked. Safe from any thread.
class PushWaiters {
 public:
  void wait(const std::string& tokenHash, std::int64_t seen, const RequestWaker& waker);
  // After a push for the device is stored and committed.
  void published(const std::string& tokenHash, std::int64_t id);

 private:
  struct Device {
    std::int64_t newest = 0;  // of the pushes published since the start
    std::vector<RequestWaker> waiting;
  };

  std::mutex mutex_;
  std::unordered_map<std::string, Device> devices_;
};

}  // namespace tolvex::sandbox
