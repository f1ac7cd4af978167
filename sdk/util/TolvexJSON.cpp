#include "util/TolvexJSON.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace tolvex {

std::int64_t lenientIntegerFromText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 10;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (value > limit) break;  // saturate rather than overflow
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

std::int64_t lenientInteger(const JSON& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return 0;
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

std::optional<JSON> parseJSON(std::string_view text) {
  JSON parsed = JSON::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace tolvex
