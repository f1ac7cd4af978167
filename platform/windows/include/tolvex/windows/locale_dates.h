#pragma once

#include <string>

#include "tolvex/platform/device_facts.h"

namespace tolvex::windows_host {

// The medium date from the system's data for the language tag's locale: its
// short date's order of day, month and year with the abbreviated month name;
// year-first locales keep their short form. English where the system does not
// know the locale.
std::string localeMediumDate(const platform::CalendarDay& day, const std::string& languageTag);

}  // namespace tolvex::windows_host
