#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvex::common {

using QueryFields = std::vector<std::pair<std::string, std::string>>;

// Percent-encodes every byte outside RFC 3986's unreserved set, so the value
// is safe in a query, a form body or a path segment.
std::string percentEncode(std::string_view value);

// "name=value&..." with both sides percent-encoded: an authorization query or
// an application/x-www-form-urlencoded body.
std::string encodeQuery(const QueryFields& fields);

// Decodes a query ("+" is a space). None when a percent sequence is malformed
// or a name occurs twice: OAuth parameters must not repeat (RFC 6749 3.1).
std::optional<std::map<std::string, std::string>> decodeQuery(std::string_view query);

// What a log line may show of an address: its scheme and host, never its
// path, query or credentials, which may carry tokens ("https://host",
// "mailto:…", "an address").
std::string addressForLog(const std::string& url);

}  // namespace tolvex::common
