#pragma once

#include <map>
#include <string>

#include "tolvex/linux/network_interfaces.h"
#include "tolvex/common/unique_fd.h"
#include "tolvex/platform/reachability.h"
#include "tolvex/platform/run_loop.h"

namespace tolvex::linux_host {

// Resolves the host ("name", "name:port", "[v6]:port") and asks the kernel
// for a route with a connected UDP socket: nothing is ever sent. Reachable
// via Wi-Fi (a desktop's wired link counts as Wi-Fi) unless the route leaves
// through a cellular interface of the lister. Numeric hosts answer at once;
// names wait for the resolver.
//
// Followed on a run loop, an answer is kept until the kernel reports a change
// of links, addresses or routes (netlink), so a read between changes costs
// nothing; unfollowed (or where netlink cannot be had) every read probes.
class LinuxReachability final : public platform::Reachability {
 public:
  // The descriptor that turns readable on a change of the network; the
  // kernel's route notifications unless a test gives its own.
  using ChangeSource = std::function<common::UniqueFd()>;

  explicit LinuxReachability(InterfaceLister listInterfaces = {});
  ~LinuxReachability() override;
  LinuxReachability(const LinuxReachability&) = delete;
  LinuxReachability& operator=(const LinuxReachability&) = delete;

  // Keeps answers from now on, dropped when the source reports a change; the
  // loop must outlive this object.
  void followChanges(platform::RunLoop& loop, const ChangeSource& source = routeNotifications);
  int status(const std::string& host) override;

  // A netlink socket subscribed to link, address and route changes; invalid when it cannot be had.
  static common::UniqueFd routeNotifications();

 private:
  [[nodiscard]] int probe(const std::string& host) const;
  [[nodiscard]] bool routesViaCellular(const std::string& localAddress) const;
  void changed();

  InterfaceLister listInterfaces_;
  platform::RunLoop* loop_ = nullptr;
  common::UniqueFd changes_;
  std::map<std::string, int> known_;
};

}  // namespace tolvex::linux_host
