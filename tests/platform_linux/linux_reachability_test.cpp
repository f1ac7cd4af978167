/*
 * Checks how a host string becomes a reachability status: which spellings of address and port are
 * accepted, and how the interface behind the route decides the answer. The cases use loopback
 * addresses, a name that cannot resolve and malformed input.
 */
#include "tolvex/linux/linux_reachability.h"

#include <gtest/gtest.h>

namespace tolvex::linux_host {
namespace {

TEST(LinuxReachability, HostForms) {
  // Loopback is answered as Wi-Fi here, with or without a port. The .invalid domain is reserved
  // and never resolves, and a port that is not a number makes the whole host unreachable.
  const std::vector<std::pair<std::string, int>> cases{
      {"127.0.0.1", platform::kReachableViaWiFi},
      {"127.0.0.1:8443", platform::kReachableViaWiFi},
      {"[127.0.0.1]:80", platform::kReachableViaWiFi},
      {"localhost", platform::kReachableViaWiFi},
      {"nonexistent.invalid", platform::kNotReachable},
      {"127.0.0.1:not-a-port", platform::kNotReachable},
      {"", platform::kNotReachable},
      {"[", platform::kNotReachable},
  };
  LinuxReachability reachability;
  for (const auto& [host, status] : cases) {
    SCOPED_TRACE(host);
    EXPECT_EQ(reachability.status(host), status);
  }
}

TEST(LinuxReachability, BracketedIpv6Loopback) {
  LinuxReachability reachability;
  // In the bare form the colons belong to the address and do not start a port. It also tells
  // whether this machine has an IPv6 loopback at all.
  if (reachability.status("::1") == platform::kNotReachable) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  EXPECT_EQ(reachability.status("[::1]:443"), platform::kReachableViaWiFi);
  EXPECT_EQ(reachability.status("[::1]"), platform::kReachableViaWiFi);
}

TEST(LinuxReachability, RouteThroughACellularInterfaceAnswersCellular) {
  LinuxReachability reachability([] {
    return std::vector<platform::NetworkInterface>{
        {"eth0", platform::NetworkInterface::Kind::other, "192.0.2.1"},
        {"wwan0", platform::NetworkInterface::Kind::cellular, "127.0.0.1"},
    };
  });
  EXPECT_EQ(reachability.status("127.0.0.1"), platform::kReachableViaCellular);
}

}  // namespace
}  // namespace tolvex::linux_host
