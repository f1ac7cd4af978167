#pragma once

#include <memory>
#include <string>

#include "tolvex/TolvexSettings.h"
#include "tolvex/platform/host.h"

namespace tolvex {

// Installs the host the SDK runs on and its settings, once at start-up.
// Before that the SDK runs on a detached host that keeps everything in memory,
// presents nothing and never runs its loop.
void installRuntime(std::shared_ptr<platform::Host> host, TolvexSettings settings);

platform::Host& host();
const TolvexSettings& settings();

// The service endpoint of the current service mode: alpha has its own, beta and
// real share one, any other mode has none (the empty text).
std::string platformBaseURL();

}  // namespace tolvex
