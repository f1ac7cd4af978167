#pragma once

#include <string>

#include "tolvex/platform/device_facts.h"

namespace tolvex::linux_host {

// The medium date from the C library's locale of the language tag ("ko-KR"
// is ko_KR.UTF-8): its order of day, month and year with the abbreviated
// month name; year-first locales keep their own form. English where the
// system has no such locale.
std::string localeMediumDate(const platform::CalendarDay& day, const std::string& languageTag);

}  // namespace tolvex::linux_host
