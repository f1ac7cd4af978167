#pragma once

#include <string>

#include "tolvex/platform/wall_clock.h"

namespace tolvex {

// Formats the clock's current time with strftime conventions, in the device's
// time zone or in GMT, optionally followed by ".mmm" milliseconds.
std::string formatLocalTime(const platform::WallClock& clock, const char* format, bool withMilliseconds = false);
std::string formatGMTTime(const platform::WallClock& clock, const char* format);

}  // namespace tolvex
