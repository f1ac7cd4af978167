/*
 * Formats a calendar day as short English text, independent of the locale: month 3, day 7, year
 * 2024 gives "Mar 7, 2024".
 */
#include "tolvex/common/english_dates.h"

#include <array>

#include <fmt/format.h>

namespace tolvex::common {

std::string englishMediumDate(const platform::CalendarDay& day) {
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Months count from 1, the table from 0.
  const char* month = day.month >= 1 && day.month <= 12 ? kMonths[static_cast<std::size_t>(day.month - 1)] : "?";
  return fmt::format("{} {}, {}", month, day.day, day.year);
}

}  // namespace tolvex::common
