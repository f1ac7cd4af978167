#pragma once

#include <memory>

#include "core/TolvexSettings.h"
#include "tolvex/platform/host.h"

namespace tolvex {

// Installs the host the SDK runs on and its settings, once at start-up.
// Before that the SDK runs on a detached host that keeps everything in memory,
// presents nothing and never runs its loop.
void installRuntime(std::shared_ptr<platform::Host> host, TolvexSettings settings);

platform::Host& host();
const TolvexSettings& settings();

}  // namespace tolvex
