#include "util/TolvexTime.h"

#include <array>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

namespace tolvex {
namespace {

std::string format(double unixTime, int offsetSeconds, const char* pattern, bool withMilliseconds) {
  const double seconds = std::floor(unixTime);
  // Truncated, as a date formatter does: rounding would show the next second,
  // or the next day, just before it comes. The microsecond of slack absorbs the
  // double's error (x.123 is stored as x.12299...).
  auto millis = static_cast<int>(std::floor((unixTime - seconds) * 1000.0 + 1e-3));
  auto whole = static_cast<std::time_t>(seconds);
  if (millis == 1000) {
    millis = 0;
    ++whole;
  }
  // The zone's offset is applied by hand so that any clock, virtual ones too, formats alike.
  const std::time_t shifted = whole + offsetSeconds;
  std::tm parts{};
  gmtime_r(&shifted, &parts);
  std::array<char, 64> buffer{};
  const std::size_t length = std::strftime(buffer.data(), buffer.size(), pattern, &parts);
  std::string text(buffer.data(), length);
  if (withMilliseconds) text += fmt::format(".{:03d}", millis);
  return text;
}

}  // namespace

std::string formatLocalTime(const platform::WallClock& clock, const char* pattern, bool withMilliseconds) {
  const double now = clock.unixTime();
  return format(now, clock.utcOffsetSeconds(now), pattern, withMilliseconds);
}

std::string formatGMTTime(const platform::WallClock& clock, const char* pattern) {
  return format(clock.unixTime(), 0, pattern, false);
}

}  // namespace tolvex
