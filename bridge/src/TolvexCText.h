#pragma once

#include <optional>
#include <string>

namespace tolvex::bridge {

// A borrowed C text as the SDK's string: null is empty, and bytes that are
// not UTF-8 become U+FFFD so that nothing downstream chokes on them.
std::string textFromC(const char* text);
// The same, where a null text means the argument was left out.
std::optional<std::string> optionalTextFromC(const char* text);

// A heap copy the caller frees; never null.
char* copyForCaller(const std::string& text);

// Runs a bridge call so that no exception crosses into C; a failure is
// logged and the fallback answered.
template <typename Result, typename Body>
Result guarded(const char* function, Result fallback, Body&& body) noexcept;
void reportEscapedException(const char* function) noexcept;

template <typename Result, typename Body>
Result guarded(const char* function, Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    reportEscapedException(function);
    return fallback;
  }
}

template <typename Body>
void guardedVoid(const char* function, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    reportEscapedException(function);
  }
}

}  // namespace tolvex::bridge
