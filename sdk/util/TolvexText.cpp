/*
 * Lower-cases text byte by byte, through unsigned char because std::tolower() is undefined for
 * most negative values.
 */
#include "util/TolvexText.h"

#include <algorithm>
#include <cctype>

namespace tolvex {

std::string lowerCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace tolvex
