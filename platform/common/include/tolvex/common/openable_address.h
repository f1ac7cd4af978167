#pragma once

#include <string>

#include "tolvex/common/warn.h"

namespace tolvex::common {

// Whether a URL opener may hand the address to the system's browser: only a
// web address. Anything else (files, other schemes' handlers, options) is no
// job for an address a page or a push may have written: refused, and why
// written to `warn`.
bool openableAddress(const std::string& url, const Warn& warn);

}  // namespace tolvex::common
