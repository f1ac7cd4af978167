#pragma once

#include <string>

#include "tolvex/platform/device_facts.h"

namespace tolvex::common {

// "Mar 3, 2026": the medium date of a locale a system does not have.
std::string englishMediumDate(const platform::CalendarDay& day);

}  // namespace tolvex::common
