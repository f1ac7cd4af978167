#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tolvex/platform/device_facts.h"
#include "tolvex/platform/reachability.h"

namespace tolvex::common {

// Answers the up, non-loopback IPv4 interfaces; none when they cannot be read.
using InterfaceLister = std::function<std::optional<std::vector<platform::NetworkInterface>>()>;

// The network check of a desktop: a route to the host (see probeRoute),
// reachable via Wi-Fi (a wired link counts as Wi-Fi) unless the route leaves
// through a cellular interface of the lister. Where the system tells of
// changes of the network (a system's subclass follows them), an answer is
// kept until the next change, so a read between changes costs nothing;
// otherwise every read probes.
class RouteReachability : public platform::Reachability {
 public:
  explicit RouteReachability(InterfaceLister listInterfaces);
  int status(const std::string& host) final;

 protected:
  // Answers are kept only while the system tells of changes.
  void keepAnswers(bool keep);
  // The network changed: what was known may be wrong now.
  void forget() { known_.clear(); }

 private:
  [[nodiscard]] int probe(const std::string& host) const;

  InterfaceLister listInterfaces_;
  bool keep_ = false;
  std::map<std::string, int> known_;
};

}  // namespace tolvex::common
