#pragma once

#include <regex>
#include <string>

#include <gmock/gmock.h>

namespace tolvex::testing {

// A text that matches the ECMAScript regular expression as a whole. For
// tests built for every system: GoogleTest's own MatchesRegex knows only a
// few simple forms on Windows.
MATCHER_P(MatchesPattern, pattern, "matches /" + std::string(pattern) + "/") {
  return std::regex_match(std::string(arg), std::regex(pattern));
}

}  // namespace tolvex::testing
