#include "util/TolvexTime.h"

#include <array>
#include <cmath>
#include <ctime>

namespace tolvex {
namespace {

struct SplitTime {
  std::time_t whole;
  int millis;
};

SplitTime split(double unixTime) {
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
  return {whole, millis};
}

std::string formatSeconds(std::time_t whole, int offsetSeconds, const char* pattern) {
  // The zone's offset is applied by hand so that any clock, virtual ones too, formats alike.
  const std::time_t shifted = whole + offsetSeconds;
  std::tm parts{};
  gmtime_r(&shifted, &parts);
  std::array<char, 64> buffer{};
  const std::size_t length = std::strftime(buffer.data(), buffer.size(), pattern, &parts);
  return std::string(buffer.data(), length);
}

void appendMillis(std::string& text, int millis) {
  text += '.';
  text += static_cast<char>('0' + millis / 100);
  text += static_cast<char>('0' + millis / 10 % 10);
  text += static_cast<char>('0' + millis % 10);
}

std::string format(double unixTime, int offsetSeconds, const char* pattern) {
  return formatSeconds(split(unixTime).whole, offsetSeconds, pattern);
}

}  // namespace

std::string formatLocalTime(const platform::WallClock& clock, const char* pattern) {
  const double now = clock.unixTime();
  return format(now, clock.utcOffsetSeconds(now), pattern);
}

std::string formatGMTTime(const platform::WallClock& clock, const char* pattern) {
  return format(clock.unixTime(), 0, pattern);
}

std::string formatLogTimestamp(const platform::WallClock& clock) {
  struct Cache {
    std::time_t whole = 0;
    int offset = 0;
    std::string seconds;
  };
  // The log is written from the main thread; a thread of its own keeps its own.
  thread_local Cache cache;
  const double now = clock.unixTime();
  const int offset = clock.utcOffsetSeconds(now);
  const SplitTime time = split(now);
  if (cache.seconds.empty() || time.whole != cache.whole || offset != cache.offset) {
    cache = Cache{time.whole, offset, formatSeconds(time.whole, offset, "%Y-%m-%d %H:%M:%S")};
  }
  std::string text = cache.seconds;
  appendMillis(text, time.millis);
  return text;
}

platform::CalendarDay localDay(const platform::WallClock& clock) {
  const double now = clock.unixTime();
  // The zone's offset is applied by hand so that any clock, virtual ones too, gives the same day.
  const std::time_t shifted = static_cast<std::time_t>(std::floor(now)) + clock.utcOffsetSeconds(now);
  std::tm parts{};
  gmtime_r(&shifted, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

}  // namespace tolvex
