#pragma once

#include <functional>
#include <string>

namespace tolvex::common {

// Receives one human-readable warning line; never a secret.
using Warn = std::function<void(const std::string&)>;

}  // namespace tolvex::common
