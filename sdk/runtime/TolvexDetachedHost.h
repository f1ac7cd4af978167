#pragma once

#include <memory>

#include "tolvex/platform/host.h"

namespace tolvex {

// The host the SDK runs on before a real one is installed: it keeps
// everything in memory, presents nothing and never runs its loop.
std::shared_ptr<platform::Host> makeDetachedHost();

}  // namespace tolvex
