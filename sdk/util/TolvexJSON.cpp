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
    // Tests the step before taking it. At -922337203685477580 a digit 8 still fits and gives
    // exactly the lowest value, while a 9 saturates.
    if (value < (lowest + digit) / 10) {
      value = lowest;
      break;
    }
    value = value * 10 - digit;
  }
  if (negative) return value;
  // The lowest value has no positive counterpart, so negating it would overflow.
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
  // This test is true for unsigned numbers too, so they have to be handled before it.
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number)) return 0;
    // The cutoffs lie just inside the 64-bit limits of about 9.22e18, which keeps the cast below
    // in range. Infinities have already become 0.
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

bool isPlainJSONText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\';
  });
}

void appendJSONString(std::string& out, std::string_view text) {
  // Printable ASCII without quote or backslash goes out as it is; anything
  // else (escapes, UTF-8, bytes that are not UTF-8) the JSON library writes.
  if (!isPlainJSONText(text)) {
    out += JSON(std::string(text)).dump(-1, ' ', false, JSON::error_handler_t::replace);
    return;
  }
  const std::size_t at = out.size();
  out.resize(at + text.size() + 2);
  char* quoted = out.data() + at;
  quoted[0] = '"';
  text.copy(quoted + 1, text.size());
  quoted[text.size() + 1] = '"';
}

namespace {

constexpr std::size_t kObjectMembers = 8;

// Reads the plain subset of JSON (see parsePlainJSON); false at the first
// byte outside it, whether or not the text is valid JSON.
class PlainReader {
 public:
  explicit PlainReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  bool readWhole(JSON& out) {
    if (!value(out)) return false;
    skipSpace();
    return at_ == end_;
  }

 private:
  void skipSpace() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
  }

  bool take(char c) {
    skipSpace();
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  bool value(JSON& out) {
    skipSpace();
    if (at_ == end_) return false;
    switch (*at_) {
      case '{': return object(out);
      case '[': return array(out);
      case '"': {
        std::string text;
        if (!string(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't': return literal("true", JSON(true), out);
      case 'f': return literal("false", JSON(false), out);
      case 'n': return literal("null", JSON(nullptr), out);
      default: return number(out);
    }
  }

  bool literal(std::string_view word, JSON value, JSON& out) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    out = std::move(value);
    return true;
  }

  bool string(std::string& out) {
    const char* start = ++at_;
    for (; at_ < end_; ++at_) {
      const auto byte = static_cast<unsigned char>(*at_);
      if (byte == '"') {
        out.assign(start, at_++);
        return true;
      }
      if (byte < 0x20 || byte >= 0x7F || byte == '\\') return false;
    }
    return false;
  }

  bool object(JSON& out) {
    ++at_;
    out = JSON::object();
    if (take('}')) return true;
    auto& members = out.get_ref<JSON::object_t&>();
    // An answer's objects are small: room for their members at once.
    members.reserve(kObjectMembers);
    do {
      skipSpace();
      std::string key;
      JSON member;
      if (at_ == end_ || *at_ != '"' || !string(key) || !take(':') || !value(member)) return false;
      if (!members.emplace(std::move(key), std::move(member)).second) return false;
    } while (take(','));
    return take('}');
  }

  bool array(JSON& out) {
    ++at_;
    out = JSON::array();
    if (take(']')) return true;
    auto& elements = out.get_ref<JSON::array_t&>();
    do {
      if (!value(elements.emplace_back())) return false;
    } while (take(','));
    return take(']');
  }

  // Integers as JSON::parse types them: unsigned without a sign, signed with
  // one. Fractions, exponents and integers of more than 19 digits are left to it.
  bool number(JSON& out) {
    const bool negative = *at_ == '-';
    if (negative) ++at_;
    const char* digits = at_;
    std::uint64_t magnitude = 0;
    for (; at_ < end_ && *at_ >= '0' && *at_ <= '9'; ++at_) magnitude = magnitude * 10 + static_cast<unsigned>(*at_ - '0');
    const auto count = at_ - digits;
    if (count == 0 || count > 19 || (*digits == '0' && count > 1)) return false;
    if (at_ < end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) return false;
    if (!negative) {
      out = magnitude;
      return true;
    }
    constexpr std::uint64_t kLargestMagnitude = std::uint64_t{1} << 63;
    if (magnitude > kLargestMagnitude) return false;
    out = magnitude == kLargestMagnitude ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(magnitude);
    return true;
  }

  const char* at_;
  const char* end_;
};

}  // namespace

std::optional<JSON> parsePlainJSON(std::string_view text) {
  JSON value;
  if (!PlainReader(text).readWhole(value)) return std::nullopt;
  return value;
}

std::optional<JSON> parseJSON(std::string_view text) {
  // The last argument turns exceptions off: a syntax error gives a discarded value instead.
  JSON parsed = JSON::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace tolvex
