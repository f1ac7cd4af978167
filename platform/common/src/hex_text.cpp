/*
 * Writes bytes as lower-case hex, high four bits first: 0xA7 becomes "a7", so the text is twice as
 * long.
 */
#include "tolvex/common/crypto.h"

namespace tolvex::common {

std::string hexText(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    text.push_back(kDigits[byte >> 4U]);
    text.push_back(kDigits[byte & 15U]);
  }
  return text;
}

}  // namespace tolvex::common
