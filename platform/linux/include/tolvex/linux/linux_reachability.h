#pragma once

#include <string>

#include "tolvex/linux/network_interfaces.h"
#include "tolvex/common/unique_fd.h"
#include "tolvex/platform/run_loop.h"

namespace tolvex::linux_host {

// The route check of common::RouteReachability on Linux. Followed on a run
// loop, an answer is kept until the kernel reports a change of links,
// addresses or routes (netlink); unfollowed (or where netlink cannot be had)
// every read probes.
class LinuxReachability final : public common::RouteReachability {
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

  // A netlink socket subscribed to link, address and route changes; invalid when it cannot be had.
  static common::UniqueFd routeNotifications();

 private:
  void changed();

  platform::RunLoop* loop_ = nullptr;
  common::UniqueFd changes_;
};

}  // namespace tolvex::linux_host
