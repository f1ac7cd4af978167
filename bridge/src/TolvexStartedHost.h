#pragma once

#include <functional>
#include <memory>

#include "tolvex/TolvexHost.h"
#include "tolvex/headless/headless_host.h"
#include "tolvex/linux/poll_run_loop.h"
#include "tolvex/platform/host.h"

namespace tolvex::bridge {

// The host TolvexHost started, with the loop that pumps it; headless is set
// for the headless host. Empty before the start.
struct StartedHost {
  std::shared_ptr<platform::Host> host;
  linux_host::PollRunLoop* loop = nullptr;
  headless::HeadlessHost* headless = nullptr;
};

const StartedHost& startedHost();

// TolvexHost::start with the application's own launch hook: the C API's
// application delegate runs it instead of the facade's.
int startHost(const std::string& settingsPath, TolvexHost::Kind kind, const std::function<void()>& launch);
int startHost(const TolvexSettings& settings, TolvexHost::Kind kind, const std::function<void()>& launch);

// Writes a start failure to stderr and to the SDK log.
void reportStartFailure(const std::string& line);

}  // namespace tolvex::bridge
