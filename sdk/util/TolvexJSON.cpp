#include "util/TolvexJSON.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace tolvex {

std::int64_t lenientIntegerFromText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulated as a negative number, whose range is the larger: past the
  // limits the value saturates instead of overflowing.
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    const int digit = text[i] - '0';
    if (value < (lowest + digit) / 10) {
      value = lowest;
      break;
    }
    value = value * 10 - digit;
  }
  if (negative) return value;
  return value == lowest ? std::numeric_limits<std::int64_t>::max() : -value;
}

std::int64_t lenientInteger(const JSON& value) {
  if (value.is_number_unsigned()) {
    // Above the signed range it saturates; a plain conversion would wrap to a negative code.
    const auto number = value.get<std::uint64_t>();
    return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number)) return 0;
    if (number >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (number <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(number);
  }
  if (value.is_string()) return lenientIntegerFromText(value.get_ref<const std::string&>());
  return 0;
}

std::int64_t lenientMemberInteger(const JSON& object, std::string_view member) {
  if (!object.is_object()) return 0;
  const auto found = object.find(member);
  return found == object.end() ? 0 : lenientInteger(*found);
}

OptString memberText(const JSON& object, std::string_view member) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(member);
  if (found == object.end()) return std::nullopt;
  if (found->is_string()) return found->get<std::string>();
  if (found->is_number()) return found->dump();
  return std::nullopt;
}

std::string prettyJSON(const JSON& value) { return value.dump(2, ' ', false, JSON::error_handler_t::replace); }

void appendJSONString(std::string& out, std::string_view text) {
  // Printable ASCII without quote or backslash goes out as it is; anything
  // else (escapes, UTF-8, bytes that are not UTF-8) the JSON library writes.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
      out += JSON(std::string(text)).dump(-1, ' ', false, JSON::error_handler_t::replace);
      return;
    }
  }
  const std::size_t at = out.size();
  out.resize(at + text.size() + 2);
  char* quoted = out.data() + at;
  quoted[0] = '"';
  text.copy(quoted + 1, text.size());
  quoted[text.size() + 1] = '"';
}

std::optional<JSON> parseJSON(std::string_view text) {
  JSON parsed = JSON::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace tolvex
