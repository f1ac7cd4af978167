#pragma once

#include "tolvex/platform/reachability.h"

namespace tolvex::windows_host {

// Asks the system for a route to the host (see common::probeRoute). Reachable
// via Wi-Fi (a wired link counts as Wi-Fi) unless the route leaves through a
// mobile broadband adapter.
class WindowsReachability final : public platform::Reachability {
 public:
  int status(const std::string& host) override;
};

}  // namespace tolvex::windows_host
