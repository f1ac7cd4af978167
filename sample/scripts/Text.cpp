/*
 * Small string helpers: taking over C strings, trimming, and comparing without regard to case.
 */
#include "Text.h"

#include <cctype>
#include <cstdlib>

namespace sample {

std::string takeText(char* text) {
  if (text == nullptr) return {};
  std::string copy(text);
  // Released with free, so the block has to come from malloc.
  std::free(text);
  return copy;
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  // For "  ab\n" first is 2 and the last index is 3, giving 3 - 2 + 1 = 2 characters.
  return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace sample
