#pragma once

#include <string>

namespace tolvex::platform {

// The system console that mirrors the SDK log.
class Console {
 public:
  virtual ~Console() = default;
  virtual void write(const std::string& message) = 0;
};

}  // namespace tolvex::platform
