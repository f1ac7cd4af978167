#pragma once

// Windows only: its API speaks UTF-16, the SDK UTF-8.
#include <string>

#include "tolvex/platform/wide_text.h"

namespace tolvex::common {

using platform::narrowed;
using platform::widened;
// What the system says about an error code (GetLastError, a WinHTTP or
// Winsock code), in one line: "Access is denied. (5)".
std::string systemMessage(unsigned long error);

}  // namespace tolvex::common
