#include "tolvex/linux/locale_dates.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <ctime>
#include <memory>
#include <string_view>

#include "tolvex/common/english_dates.h"

namespace tolvex::linux_host {
namespace {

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

}  // namespace

std::string localeMediumDate(const platform::CalendarDay& day, const std::string& languageTag) {
  const Locale locale = timeLocale(languageTag);
  if (!locale) return common::englishMediumDate(day);
  std::tm parts{};
  parts.tm_year = day.year - 1900;
  parts.tm_mon = day.month - 1;
  parts.tm_mday = day.day;
  // The week day and the day of the year, for a locale whose form names them.
  const std::time_t noon = timegm(&parts);
  gmtime_r(&noon, &parts);
  std::array<char, 128> buffer{};
  const std::size_t length =
      strftime_l(buffer.data(), buffer.size(), mediumDatePattern(locale.get()).c_str(), &parts, locale.get());
  return std::string(buffer.data(), length);
}

}  // namespace tolvex::linux_host
