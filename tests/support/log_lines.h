#pragma once

#include <cstddef>
#include <string>

namespace tolvex::testing {

// A log line without its "[yyyy-MM-dd HH:mm:ss.SSS] " stamp; a line without one as it is.
inline std::string withoutTimeStamp(const std::string& line) {
  constexpr std::size_t kStampLength = 26;
  const bool stamped = line.size() >= kStampLength && line.front() == '[' && line.compare(24, 2, "] ") == 0;
  return stamped ? line.substr(kStampLength) : line;
}

// How many times part occurs in text, none of them overlapping.
inline int occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

}  // namespace tolvex::testing
