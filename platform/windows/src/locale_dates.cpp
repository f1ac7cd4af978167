/*
 * Builds a medium-length date text for a language tag. Windows supplies the locale's short
 * pattern, the order of its fields picks a pattern, and Windows formats the day with that. A tag
 * it does not accept, or a failed formatting, gives the English form instead.
 */
#include "tolvex/windows/locale_dates.h"

#include <windows.h>

#include <string_view>

#include "tolvex/common/english_dates.h"
#include "tolvex/common/windows_text.h"

namespace tolvex::windows_host {
namespace {

std::wstring shortDatePattern(const std::wstring& locale) {
  wchar_t pattern[LOCALE_NAME_MAX_LENGTH * 2] = {};
  const int length = GetLocaleInfoEx(locale.c_str(), LOCALE_SSHORTDATE, pattern, static_cast<int>(std::size(pattern)));
  // The length counts the closing NUL, so 1 means an empty pattern and 0 a failure; both give an
  // empty string.
  return length > 1 ? std::wstring(pattern, static_cast<std::size_t>(length - 1)) : std::wstring();
}

// The medium form for a short one such as "M/d/yyyy" or "dd.MM.yyyy": quoted
// text in a pattern is skipped while looking for the fields.
std::wstring mediumDatePattern(std::wstring_view shortForm) {
  std::size_t day = std::wstring_view::npos, month = std::wstring_view::npos, year = std::wstring_view::npos;
  bool quoted = false;
  for (std::size_t i = 0; i < shortForm.size(); ++i) {
    const wchar_t c = shortForm[i];
    if (c == L'\'') quoted = !quoted;
    if (quoted) continue;
    if (c == L'd' && day == std::wstring_view::npos) day = i;
    if (c == L'M' && month == std::wstring_view::npos) month = i;
    if (c == L'y' && year == std::wstring_view::npos) year = i;
  }
  // An empty pattern from a failed lookup also ends here.
  if (day == std::wstring_view::npos || month == std::wstring_view::npos || year == std::wstring_view::npos) {
    return L"MMM d, yyyy";
  }
  // A year-first pattern such as "yyyy-MM-dd" is kept whole. Otherwise the order of day and month
  // decides: "dd.MM.yyyy" has day 0 and month 3, giving "d MMM yyyy"; "M/d/yyyy" gives "MMM d,
  // yyyy".
  if (year < month && year < day) return std::wstring(shortForm);
  return day < month ? L"d MMM yyyy" : L"MMM d, yyyy";
}

}  // namespace

std::string localeMediumDate(const platform::CalendarDay& day, const std::string& languageTag) {
  const std::wstring locale = common::widened(languageTag);
  if (locale.empty() || IsValidLocaleName(locale.c_str()) == 0) return common::englishMediumDate(day);
  const std::wstring pattern = mediumDatePattern(shortDatePattern(locale));
  SYSTEMTIME date{};
  date.wYear = static_cast<WORD>(day.year);
  date.wMonth = static_cast<WORD>(day.month);
  date.wDay = static_cast<WORD>(day.day);
  wchar_t text[128] = {};
  const int length = GetDateFormatEx(locale.c_str(), 0, &date, pattern.c_str(), text, static_cast<int>(std::size(text)), nullptr);
  if (length <= 1) return common::englishMediumDate(day);
  return common::narrowed(std::wstring_view(text, static_cast<std::size_t>(length - 1)));
}

}  // namespace tolvex::windows_host
