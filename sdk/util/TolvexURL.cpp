/*
 * Escapes text byte by byte, so a multi-byte UTF-8 character becomes several groups: "é" turns
 * into %C3%A9.
 */
#include "util/TolvexURL.h"

#include <cctype>

namespace tolvex {

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    // The unsigned value keeps isalnum defined and both hex indexes within 0 to 15.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

}  // namespace tolvex
