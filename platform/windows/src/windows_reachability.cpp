#include "tolvex/windows/windows_reachability.h"

#include <algorithm>

#include "tolvex/common/route_probe.h"
#include "tolvex/windows/windows_device_facts.h"

namespace tolvex::windows_host {

int WindowsReachability::status(const std::string& host) {
  const auto local = common::probeRoute(host);
  if (!local) return platform::kNotReachable;
  if (local->empty()) return platform::kReachableViaWiFi;
  const auto interfaces = WindowsDeviceFacts().interfaces();
  const bool cellular =
      interfaces && std::any_of(interfaces->begin(), interfaces->end(), [&](const platform::NetworkInterface& i) {
        return i.ipv4 == *local && i.kind == platform::NetworkInterface::Kind::cellular;
      });
  return cellular ? platform::kReachableViaCellular : platform::kReachableViaWiFi;
}

}  // namespace tolvex::windows_host
