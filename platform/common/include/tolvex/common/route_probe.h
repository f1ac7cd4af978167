#pragma once

#include <optional>
#include <string>

namespace tolvex::common {

// Resolves the host ("name", "name:port", "[v6]:port"; port 443 when none is
// given) and asks the system for a route to it with a connected UDP socket:
// nothing is ever sent. None when the host cannot be resolved or no route
// leads there; otherwise the local IPv4 address the route leaves from (empty
// for an IPv6 route). Numeric hosts answer at once; names wait for the
// resolver.
std::optional<std::string> probeRoute(const std::string& host);

}  // namespace tolvex::common
