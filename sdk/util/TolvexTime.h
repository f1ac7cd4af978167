#pragma once

#include <string>

#include "tolvex/platform/wall_clock.h"

namespace tolvex {

// Formats the clock's current time with strftime conventions, in the device's
// time zone or in GMT.
std::string formatLocalTime(const platform::WallClock& clock, const char* format);
std::string formatGMTTime(const platform::WallClock& clock, const char* format);

// The log's stamp, "yyyy-MM-dd HH:mm:ss.SSS" in the device's time zone. Its
// seconds part is formatted once a second, not once a line.
std::string formatLogTimestamp(const platform::WallClock& clock);

// Today's local date in the medium style of the language tag's locale
// ("Dec 21, 2026" in en-US, "21 déc. 2026" in fr-FR); a locale the system does
// not have formats as English does.
std::string formatMediumDate(const platform::WallClock& clock, const std::string& languageTag);

}  // namespace tolvex
