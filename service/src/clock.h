#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tolvex::sandbox {

// Seconds since the epoch; injectable so expiry can be tested without waiting.
using Clock = std::function<std::int64_t()>;

inline std::int64_t systemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace tolvex::sandbox
