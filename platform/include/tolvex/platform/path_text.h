#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvex::platform {

// Paths to and from the UTF-8 texts of settings, logs and JSON. A POSIX path
// is its bytes; a Windows path is UTF-16, and std::string would take it
// through the ANSI code page, losing what that cannot spell.
inline std::filesystem::path pathFromText(std::string_view utf8) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string pathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace tolvex::platform
