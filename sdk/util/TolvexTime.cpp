#include "util/TolvexTime.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cmath>
#include <ctime>
#include <memory>
#include <string_view>


namespace tolvex {
namespace {

std::tm localParts(const platform::WallClock& clock) {
  const double now = clock.unixTime();
  // The zone's offset is applied by hand so that any clock, virtual ones too, formats alike.
  const std::time_t shifted = static_cast<std::time_t>(std::floor(now)) + clock.utcOffsetSeconds(now);
  std::tm parts{};
  gmtime_r(&shifted, &parts);
  return parts;
}

// "ko-KR" -> "ko_KR.UTF-8"; a script subtag is not part of a POSIX name.
std::string posixLocaleName(std::string_view tag) {
  std::string language(tag.substr(0, tag.find('-')));
  std::string territory;
  for (std::size_t start = tag.find('-'); start != std::string_view::npos;) {
    const std::size_t end = tag.find('-', start + 1);
    const std::string_view part = tag.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
    if (part.size() == 2) territory = std::string(part);
    start = end;
  }
  return territory.empty() ? language + ".UTF-8" : language + "_" + territory + ".UTF-8";
}

using Locale = std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)>;

Locale timeLocale(const std::string& languageTag) {
  locale_t made = languageTag.empty() ? nullptr : newlocale(LC_TIME_MASK, posixLocaleName(languageTag).c_str(), nullptr);
  if (!made) made = newlocale(LC_TIME_MASK, "C", nullptr);
  return Locale(made, &freelocale);
}

// The medium style from the locale's own date form: its order of day, month
// and year with the abbreviated month name; year-first locales keep their form.
std::string mediumDatePattern(locale_t locale) {
  const std::string_view shortForm = nl_langinfo_l(D_FMT, locale);
  const auto at = [&](std::string_view conversions) {
    for (std::size_t i = 0; i + 1 < shortForm.size(); ++i) {
      if (shortForm[i] == '%' && conversions.find(shortForm[i + 1]) != std::string_view::npos) return i;
    }
    return std::string_view::npos;
  };
  const std::size_t day = at("de"), month = at("mb"), year = at("Yy");
  if (day == std::string_view::npos || month == std::string_view::npos || year == std::string_view::npos) {
    return "%b %-d, %Y";
  }
  if (year < month && year < day) return std::string(shortForm);
  return day < month ? "%-d %b %Y" : "%b %-d, %Y";
}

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

std::string formatMediumDate(const platform::WallClock& clock, const std::string& languageTag) {
  const Locale locale = timeLocale(languageTag);
  if (!locale) return formatLocalTime(clock, "%b %-d, %Y");
  const std::tm parts = localParts(clock);
  std::array<char, 128> buffer{};
  const std::size_t length =
      strftime_l(buffer.data(), buffer.size(), mediumDatePattern(locale.get()).c_str(), &parts, locale.get());
  return std::string(buffer.data(), length);
}

}  // namespace tolvex
