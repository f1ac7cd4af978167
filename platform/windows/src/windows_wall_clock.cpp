/*
 * Reads the current time as Unix seconds and finds the local zone's offset from UTC at a given
 * moment. Both work in FILETIME ticks, shifted by the distance between the 1601 and 1970 epochs.
 */
#include "tolvex/windows/windows_wall_clock.h"

#include <windows.h>

#include <cmath>
#include <cstdint>

namespace tolvex::windows_host {
namespace {

// FILETIME counts 100 ns ticks from 1601-01-01 UTC.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;

// The two 32-bit halves are joined by shifting, as a FILETIME need not be aligned for a 64-bit
// read.
std::int64_t ticksOf(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32U) | time.dwLowDateTime);
}

FILETIME fileTimeOf(std::int64_t ticks) {
  const auto bits = static_cast<std::uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(bits & 0xFFFFFFFFU), static_cast<DWORD>(bits >> 32U)};
}

}  // namespace

double WindowsWallClock::unixTime() const {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return static_cast<double>(ticksOf(now) - kUnixEpochTicks) / static_cast<double>(kTicksPerSecond);
}

int WindowsWallClock::utcOffsetSeconds(double unixTime) const {
  // Rounds down before 1970 too: -0.5 becomes -1, where a plain cast would give 0.
  const auto seconds = static_cast<std::int64_t>(std::floor(unixTime));
  const FILETIME utc = fileTimeOf(seconds * kTicksPerSecond + kUnixEpochTicks);
  SYSTEMTIME utcParts{};
  SYSTEMTIME localParts{};
  FILETIME local{};
  // The current zone's rules for that moment, daylight saving time included.
  if (FileTimeToSystemTime(&utc, &utcParts) == 0 ||
      SystemTimeToTzSpecificLocalTime(nullptr, &utcParts, &localParts) == 0 ||
      SystemTimeToFileTime(&localParts, &local) == 0) {
    return 0;
  }
  // The local clock reading is encoded as if it were UTC, so the difference is the offset: nine
  // hours ahead gives 32400, and zones west of UTC are negative.
  return static_cast<int>((ticksOf(local) - ticksOf(utc)) / kTicksPerSecond);
}

}  // namespace tolvex::windows_host
