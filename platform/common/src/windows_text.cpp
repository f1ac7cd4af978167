/*
 * Turns a Windows error code into one line of text that ends with the code, for system and WinHTTP
 * errors alike.
 */
#include "tolvex/common/windows_text.h"

#include <windows.h>

#include <fmt/format.h>

namespace tolvex::common {

std::string systemMessage(unsigned long error) {
  wchar_t* buffer = nullptr;
  // WinHTTP's codes are described by its own module.
  const HMODULE winhttp = GetModuleHandleW(L"winhttp.dll");
  // FormatMessageW allocates the buffer itself, hence LocalFree below. Inserts are ignored because
  // no arguments are passed for them.
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                      (winhttp != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : 0U);
  const DWORD length = FormatMessageW(flags, winhttp, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? narrowed(std::wstring_view(buffer, length)) : std::string("unknown error");
  if (buffer != nullptr) LocalFree(buffer);
  // Windows messages usually end in a full stop and a line break. Code 5, "Access is denied." with
  // its line break, becomes "Access is denied. (5)".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return fmt::format("{}. ({})", text, error);
}

}  // namespace tolvex::common
