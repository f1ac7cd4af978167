#pragma once

#include "tolvex/linux/network_interfaces.h"
#include "tolvex/platform/reachability.h"

namespace tolvex::linux_host {

// Resolves the host ("name", "name:port", "[v6]:port") and asks the kernel
// for a route with a connected UDP socket: nothing is ever sent. Reachable
// via Wi-Fi (a desktop's wired link counts as Wi-Fi) unless the route leaves
// through a cellular interface of the lister. Numeric hosts answer at once;
// names wait for the resolver.
class LinuxReachability final : public platform::Reachability {
 public:
  explicit LinuxReachability(InterfaceLister listInterfaces = {});
  int status(const std::string& host) override;

 private:
  [[nodiscard]] bool routesViaCellular(const std::string& localAddress) const;

  InterfaceLister listInterfaces_;
};

}  // namespace tolvex::linux_host
