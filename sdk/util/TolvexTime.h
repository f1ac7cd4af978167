#pragma once

#include <string>

#include "tolvex/platform/device_facts.h"
#include "tolvex/platform/wall_clock.h"

namespace tolvex {

// Formats the clock's current time with strftime conventions, in the device's
// time zone or in GMT.
std::string formatLocalTime(const platform::WallClock& clock, const char* format);
std::string formatGMTTime(const platform::WallClock& clock, const char* format);

// The log's stamp, "yyyy-MM-dd HH:mm:ss.SSS" in the device's time zone. Its
// seconds part is formatted once a second, not once a line.
std::string formatLogTimestamp(const platform::WallClock& clock);

// Today in the device's time zone.
platform::CalendarDay localDay(const platform::WallClock& clock);

}  // namespace tolvex
