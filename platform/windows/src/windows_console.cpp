/*
 * Writes one line to standard error, as wide text to a real console and as unchanged bytes to a
 * file or pipe.
 */
#include "tolvex/windows/windows_console.h"

#include <windows.h>

#include <climits>

#include "tolvex/common/windows_text.h"

namespace tolvex::windows_host {

void WindowsConsole::write(const std::string& message) {
  HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;
  const std::string line = message + "\n";
  // Keeps the narrowing casts to DWORD below from cutting the length.
  if (line.size() > INT_MAX) return;
  DWORD mode = 0;
  // GetConsoleMode fails for a redirected stream, which WriteConsoleW could not write to.
  if (GetConsoleMode(stream, &mode) != 0) {
    const std::wstring text = common::widened(line);
    DWORD written = 0;
    WriteConsoleW(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  DWORD written = 0;
  WriteFile(stream, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace tolvex::windows_host
