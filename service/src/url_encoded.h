#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvex::sandbox {

// Fields in the order they came; a name may repeat.
using UrlFields = std::multimap<std::string, std::string>;

// "a=1&b=x+y%21": '+' is a space and %XX a byte; an escape that is not two hex
// digits stays as written. A field without '=' has an empty value; fields
// without a name are skipped.
UrlFields parseUrlEncoded(std::string_view text);

// One name or value of such a text: '+' is a space, %XX a byte.
std::string decodeUrlEncoded(std::string_view text);
// A path: %XX is a byte, '+' stays itself.
std::string decodePercentEncoded(std::string_view text);

// Fields as a query or form: every byte but [A-Za-z0-9-._~] percent-encoded.
std::string encodeUrlEncoded(const std::vector<std::pair<std::string, std::string>>& fields);

// The name of a field given more than once, if any: which value counts would be a guess.
std::optional<std::string> repeatedField(const UrlFields& fields);

// The query of a request target: after the first '?', up to a '#'.
std::string_view queryOf(std::string_view target);

// The value of the first field named `name`, or "".
std::string fieldValue(const UrlFields& fields, const std::string& name);

}  // namespace tolvex::sandbox
