#pragma once

#include <string>
#include <string_view>

namespace tolvex {

// Percent-encodes everything but the unreserved characters, for a query value.
std::string percentEncode(std::string_view text);

}  // namespace tolvex
