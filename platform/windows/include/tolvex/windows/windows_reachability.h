#pragma once

#include <functional>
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
  // How the system tells of a change (the IP Helper calls unless a test
  // stands in): an ask issues an overlapped request (an OVERLAPPED*) that
  // completes at the next change of its kind, answering ERROR_IO_PENDING and
  // the handle to wait for its result with; cancel ends a pending one,
  // answering false where it found none (it ended already, or the system
  // keeps no such requests).
  struct ChangeRequests {
    using Ask = std::function<unsigned long(void** handle, void* overlapped)>;
    Ask addresses;
    Ask routes;
    std::function<bool(void* overlapped)> cancel;
  };
  [[nodiscard]] static ChangeRequests systemChangeRequests();

  explicit WindowsReachability(ChangeRequests requests = systemChangeRequests());
  ~WindowsReachability() override;
  WindowsReachability(const WindowsReachability&) = delete;
  WindowsReachability& operator=(const WindowsReachability&) = delete;

  // Keeps answers from now on; the loop must outlive this object.
  void followChanges(platform::RunLoop& loop);

 private:
  struct Watches;
  void stopFollowing();
  void changed();

  ChangeRequests requests_;
  std::unique_ptr<Watches> watches_;
  // Tasks posted by the system's threads find it gone after the destructor.
  std::shared_ptr<WindowsReachability*> self_;
};

}  // namespace tolvex::windows_host
