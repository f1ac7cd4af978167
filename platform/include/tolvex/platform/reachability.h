#pragma once

#include <string>

namespace tolvex::platform {

// Status codes a reachability read answers.
enum ReachabilityStatus : int { kNotReachable = 0, kReachableViaWiFi = 1, kReachableViaCellular = 2 };

class Reachability {
 public:
  virtual ~Reachability() = default;
  // One synchronous read of whether the host can be reached and over what link.
  // Any other value counts as undetermined.
  virtual int status(const std::string& host) = 0;
};

}  // namespace tolvex::platform
