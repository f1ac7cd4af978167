#pragma once

#include <string>

namespace tolvex {

// ASCII letters in lower case, every other byte as it is.
std::string lowerCased(std::string text);

}  // namespace tolvex
