#pragma once

#include "tolvex/platform/console.h"

namespace tolvex::windows_host {

// Lines to standard error, each in one write: as UTF-16 to a console window
// (which would show UTF-8 bytes as the wrong letters), as UTF-8 to a pipe or
// a file.
class WindowsConsole final : public platform::Console {
 public:
  void write(const std::string& message) override;
};

}  // namespace tolvex::windows_host
