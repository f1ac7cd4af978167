#pragma once

namespace tolvex::platform {

// Calendar time and the device's time zone.
class WallClock {
 public:
  virtual ~WallClock() = default;

  // Seconds since 1970-01-01 00:00 UTC, fraction included.
  [[nodiscard]] virtual double unixTime() const = 0;
  // The local time zone's offset from UTC at that moment, in seconds (east positive).
  [[nodiscard]] virtual int utcOffsetSeconds(double unixTime) const = 0;
};

}  // namespace tolvex::platform
