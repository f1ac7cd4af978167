#pragma once

#include "tolvex/platform/wall_clock.h"

namespace tolvex::windows_host {

// The system's calendar time and the user's time zone, with its daylight
// saving rules for the moment asked about.
class WindowsWallClock final : public platform::WallClock {
 public:
  [[nodiscard]] double unixTime() const override;
  [[nodiscard]] int utcOffsetSeconds(double unixTime) const override;
};

}  // namespace tolvex::windows_host
