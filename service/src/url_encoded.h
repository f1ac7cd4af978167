#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tolvex::sandbox {

// Fields in the order they came; a name may repeat.
using UrlFields = std::multimap<std::string, std::string>;

// "a=1&b=x+y%21": '+' is a space and %XX a byte; an escape that is not two hex
// digits stays as written. A field without '=' has an empty value; fields
// without a name are skipped.
UrlFields parseUrlEncoded(std::string_view text);

// The query of a request target: after the first '?', up to a '#'.
std::string_view queryOf(std::string_view target);

// The value of the first field named `name`, or "".
std::string fieldValue(const UrlFields& fields, const std::string& name);

}  // namespace tolvex::sandbox
