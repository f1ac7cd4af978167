/*
 * Turns a route probe into a reachability status: no route, cellular or WiFi. Answers, failures
 * included, are kept per host while keepAnswers is on; otherwise every call probes again.
 */
#include "tolvex/common/route_reachability.h"

#include <algorithm>

#include "tolvex/common/route_probe.h"

namespace tolvex::common {
namespace {

// A program may ask about any number of hosts; only a few answers are kept.
constexpr std::size_t kMaxKnownHosts = 16;

}  // namespace

RouteReachability::RouteReachability(InterfaceLister listInterfaces) : listInterfaces_(std::move(listInterfaces)) {}

void RouteReachability::keepAnswers(bool keep) {
  keep_ = keep;
  // Cleared on each call, so turning keeping on again never brings back old answers.
  known_.clear();
}

int RouteReachability::status(const std::string& host) {
  if (!keep_) {
    return probe(host);
  }
  if (const auto found = known_.find(host); found != known_.end()) {
    return found->second;
  }
  // The whole table is dropped when a seventeenth host is asked about, which avoids tracking the
  // age of entries.
  if (known_.size() >= kMaxKnownHosts) {
    known_.clear();
  }
  return known_[host] = probe(host);
}

int RouteReachability::probe(const std::string& host) const {
  const auto local = probeRoute(host);
  if (!local) {
    return platform::kNotReachable;
  }
  // Interfaces are matched by IPv4 address, so without one they are not listed and the route
  // counts as WiFi.
  const auto interfaces = local->empty() ? std::nullopt : listInterfaces_();
  const bool cellular =
      interfaces && std::any_of(interfaces->begin(), interfaces->end(), [&](const platform::NetworkInterface& i) {
        return i.ipv4 == *local && i.kind == platform::NetworkInterface::Kind::cellular;
      });
  return cellular ? platform::kReachableViaCellular : platform::kReachableViaWiFi;
}

}  // namespace tolvex::common
