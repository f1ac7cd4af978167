#include "TolvexCText.h"

#include <cstdlib>
#include <cstring>

#include "util/TolvexLog.h"

namespace tolvex::bridge {
namespace {

// Length of the valid UTF-8 sequence at text, or 0 when it is not one.
std::size_t validSequenceLength(const unsigned char* text, std::size_t available) {
  const unsigned char lead = text[0];
  std::size_t length = 0;
  unsigned minimum = 0;
  unsigned codePoint = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, codePoint = lead & 0x1FU;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, codePoint = lead & 0x0FU;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, codePoint = lead & 0x07U;
  } else {
    return 0;
  }
  if (available < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (text[i] & 0x3FU);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string textFromC(const char* text) {
  if (text == nullptr) return std::string();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const std::size_t size = std::strlen(text);
  std::string result;
  result.reserve(size);
  for (std::size_t i = 0; i < size;) {
    const std::size_t length = validSequenceLength(bytes + i, size - i);
    if (length == 0) {
      result += "\xEF\xBF\xBD";
      ++i;
    } else {
      result.append(text + i, length);
      i += length;
    }
  }
  return result;
}

std::optional<std::string> optionalTextFromC(const char* text) {
  if (text == nullptr) return std::nullopt;
  return textFromC(text);
}

char* copyForCaller(const std::string& text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) std::abort();  // out of memory: no text can be handed back
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

void reportEscapedException(const char* function) noexcept {
  try {
    TolvexLog::pushLog("[%@] failed: an unexpected error was stopped at the bridge.", function);
  } catch (...) {  // nothing more can be done from here
  }
}

}  // namespace tolvex::bridge
