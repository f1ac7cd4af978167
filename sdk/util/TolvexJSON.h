#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tolvex/TolvexTypes.h"

namespace tolvex {

// The integer a service answer means: a number's integer part, or a string's
// leading decimal integer (leading blanks and a sign allowed); anything else is 0.
std::int64_t lenientInteger(const JSON& value);
std::int64_t lenientIntegerFromText(std::string_view text);
// lenientInteger of an object's member; 0 when the value is not an object or lacks it.
std::int64_t lenientMemberInteger(const JSON& object, std::string_view member);

// A member as text: a string unchanged, a number as its decimal text; absent,
// null or any other kind gives none.
OptString memberText(const JSON& object, std::string_view member);

// Pretty-printed JSON text; non-UTF-8 input is replaced rather than thrown.
std::string prettyJSON(const JSON& value);
// Appends the text as a JSON string, written exactly as prettyJSON writes it.
void appendJSONString(std::string& out, std::string_view text);
// Printable ASCII without quote or backslash: a JSON string of it is the text in quotes.
[[nodiscard]] bool isPlainJSONText(std::string_view text);

// Parses a text; none when it is not JSON.
std::optional<JSON> parseJSON(std::string_view text);

// The common shape of a service answer read quickly: JSON of objects, arrays,
// integers, true, false, null and strings of printable ASCII without escapes,
// with no member twice, gives the value JSON::parse gives, types included.
// None for any other text, valid or not, which JSON::parse then reads.
std::optional<JSON> parsePlainJSON(std::string_view text);

}  // namespace tolvex
