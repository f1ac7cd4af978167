/*
 * Looks up a received request's header fields by name, ignoring case; the first match wins and a
 * missing field gives nullopt.
 */
#include <algorithm>
#include <cctype>

#include "local_servers.h"

namespace tolvex::testing {

bool sameFieldName(const std::string& a, const std::string& b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // tolower is undefined for negative char values, hence the casts.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::optional<std::string> ReceivedRequest::header(const std::string& name) const {
  const auto found = std::ranges::find_if(headers, [&](const auto& field) { return sameFieldName(field.first, name); });
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

}  // namespace tolvex::testing
