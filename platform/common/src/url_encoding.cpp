/*
 * Encodes and decodes URL query strings and shortens addresses for logs. encodeQuery escapes each
 * name and value and joins them; decodeQuery splits the query first and decodes afterwards, so an
 * escaped "&" or "=" inside a value does not split it. Malformed escapes and repeated names make
 * the whole query fail. addressForLog keeps just the scheme and host part, so user names, paths
 * and queries stay out of logs.
 */
#include "tolvex/common/url_encoding.h"

#include <algorithm>
#include <cctype>

namespace tolvex::common {
namespace {

// Takes an unsigned char because isalnum is undefined for negative values, which bytes above 127
// can be in a plain char.
bool isUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Form encoding writes a space as "+"; a real plus sign arrives as "%2B".
    if (c == '+') {
      decoded.push_back(' ');
    } else if (c != '%') {
      decoded.push_back(c);
    } else {
      // An escape needs two more characters: "%4" at the end of the text fails.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // For "%2F" the digits are 2 and 15, so 2 * 16 + 15 = 47, which is "/".
      decoded.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    }
  }
  return decoded;
}

}  // namespace

// Works byte by byte: a space becomes "%20", and a two-byte UTF-8 letter becomes two escapes.
std::string percentEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (isUnreserved(byte)) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4U]);
      encoded.push_back(kHex[byte & 0x0FU]);
    }
  }
  return encoded;
}

std::string encodeQuery(const QueryFields& fields) {
  std::string query;
  for (const auto& [name, value] : fields) {
    // After the first field the query holds at least its "=", so emptiness marks the first field
    // even when name and value are empty.
    if (!query.empty()) query.push_back('&');
    query += percentEncode(name);
    query.push_back('=');
    query += percentEncode(value);
  }
  return query;
}

std::optional<std::map<std::string, std::string>> decodeQuery(std::string_view query) {
  std::map<std::string, std::string> fields;
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    // At the last pair end is npos, and npos + 1 would wrap to 0 and start over with the same
    // text.
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (pair.empty()) continue;
    // Only the first "=" splits: "a=b=c" gives "a" and "b=c", while "a" alone gets an empty value.
    const std::size_t equals = pair.find('=');
    auto name = percentDecode(pair.substr(0, equals));
    auto value = percentDecode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
    if (!name || !value) return std::nullopt;
    // Names are compared after decoding, so "a=1&%61=2" is a repeat and fails.
    if (!fields.emplace(std::move(*name), std::move(*value)).second) return std::nullopt;
  }
  return fields;
}

std::string addressForLog(const std::string& url) {
  const auto colon = url.find(':');
  const std::string scheme = url.substr(0, colon);
  const bool validScheme = colon != std::string::npos && !scheme.empty() &&
                           std::all_of(scheme.begin(), scheme.end(), [](char c) {
                             return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
                           });
  if (!validScheme) {
    return "an address";
  }
  // Without "://" the rest may be private, as in a mail address, so only the scheme is shown.
  if (url.compare(colon, 3, "://") != 0) {
    return scheme + ":…";
  }
  const auto authorityStart = colon + 3;
  std::string authority = url.substr(authorityStart, url.find_first_of("/?#", authorityStart) - authorityStart);
  if (const auto at = authority.rfind('@'); at != std::string::npos) {
    authority.erase(0, at + 1);
  }
  return scheme + "://" + authority;
}

}  // namespace tolvex::common
