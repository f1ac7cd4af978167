#pragma once

// Windows only: its API speaks UTF-16, the SDK UTF-8.
#include <string>
#include <string_view>

namespace tolvex::common {

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::wstring widened(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string narrowed(std::wstring_view utf16);
// What the system says about an error code (GetLastError, a WinHTTP or
// Winsock code), in one line: "Access is denied. (5)".
std::string systemMessage(unsigned long error);

}  // namespace tolvex::common
