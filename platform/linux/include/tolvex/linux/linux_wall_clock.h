#pragma once

#include "tolvex/platform/wall_clock.h"

namespace tolvex::linux_host {

// CLOCK_REALTIME and the C library's time zone (TZ respected).
class LinuxWallClock final : public platform::WallClock {
 public:
  [[nodiscard]] double unixTime() const override;
  [[nodiscard]] int utcOffsetSeconds(double unixTime) const override;
};

}  // namespace tolvex::linux_host
