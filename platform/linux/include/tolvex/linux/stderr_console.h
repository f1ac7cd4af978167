#pragma once

#include <unistd.h>

#include "tolvex/platform/console.h"

namespace tolvex::linux_host {

// Each message and its newline leave in one write(2), so lines of concurrent
// writers do not interleave.
class StderrConsole final : public platform::Console {
 public:
  explicit StderrConsole(int fd = STDERR_FILENO) : fd_(fd) {}
  void write(const std::string& message) override;

 private:
  int fd_;
};

}  // namespace tolvex::linux_host
