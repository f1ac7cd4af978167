#pragma once

#include <memory>

#include "core/TolvexSettings.h"
#include "tolvex/headless/headless_host.h"
#include "tolvex/linux/poll_run_loop.h"
#include "tolvex/platform/host.h"

namespace tolvex::bridge {

// A started host with the loop that pumps it; headless is set for the headless host.
struct StartedHost {
  std::shared_ptr<platform::Host> host;
  linux_host::PollRunLoop* loop = nullptr;
  headless::HeadlessHost* headless = nullptr;
};

// The headless host on the real clock, its stores where the settings put them.
StartedHost makeHeadlessHost(const TolvexSettings& settings);
// The desktop host: the real system's services.
StartedHost makeDesktopHost(const TolvexSettings& settings);

}  // namespace tolvex::bridge
