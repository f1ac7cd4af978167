#pragma once

#include <memory>

#include "tolvex/common/route_reachability.h"
#include "tolvex/platform/run_loop.h"

namespace tolvex::windows_host {

// The route check of common::RouteReachability on Windows, mobile broadband
// adapters counting as cellular. Followed on a run loop, an answer is kept
// until the system reports a change of the IPv4 addresses or routes
// (NotifyAddrChange, NotifyRouteChange); unfollowed, or where the system
// cannot report them, every read probes.
class WindowsReachability final : public common::RouteReachability {
 public:
  WindowsReachability();
  ~WindowsReachability() override;
  WindowsReachability(const WindowsReachability&) = delete;
  WindowsReachability& operator=(const WindowsReachability&) = delete;

  // Keeps answers from now on; the loop must outlive this object.
  void followChanges(platform::RunLoop& loop);

 private:
  struct Watches;
  void stopFollowing();
  void changed();

  platform::RunLoop* loop_ = nullptr;
  std::unique_ptr<Watches> watches_;
  // Tasks posted by the system's threads find it gone after the destructor.
  std::shared_ptr<WindowsReachability*> self_;
};

}  // namespace tolvex::windows_host
