#pragma once

// Windows only: the system's wide-character calls speak UTF-16, the SDK and
// its hosts UTF-8. Header-only, so that the SDK (its WinHTTP engine) and the
// Windows host convert with the same code.
#ifdef _WIN32
#include <windows.h>

#include <climits>
#include <string>
#include <string_view>

namespace tolvex::platform {

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
inline std::wstring widened(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
  return text;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
inline std::string narrowed(std::wstring_view utf16) {
  if (utf16.empty() || utf16.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf16.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace tolvex::platform
#endif
