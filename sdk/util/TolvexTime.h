#pragma once

#include <string>

#include "tolvex/platform/wall_clock.h"

namespace tolvex {

// Formats the clock's current time with strftime conventions, in the device's
// time zone or in GMT, optionally followed by ".mmm" milliseconds.
std::string formatLocalTime(const platform::WallClock& clock, const char* format, bool withMilliseconds = false);
std::string formatGMTTime(const platform::WallClock& clock, const char* format);

// Today's local date in the medium style of the language tag's locale
// ("Dec 21, 2026" in en-US, "21 déc. 2026" in fr-FR); a locale the system does
// not have formats as English does.
std::string formatMediumDate(const platform::WallClock& clock, const std::string& languageTag);

}  // namespace tolvex
