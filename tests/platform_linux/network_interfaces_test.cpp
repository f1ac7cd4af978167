/*
 * Checks how interfaces are classified and what the system listing returns. The first test builds
 * a fake sysfs tree in a temporary directory for each case and passes its root to interfaceKind,
 * so it needs no real hardware. The second asks the machine it runs on, so it can assert only what
 * must hold for whatever list comes back.
 */
#include "tolvex/linux/network_interfaces.h"

#include <arpa/inet.h>

#include <map>

#include <gtest/gtest.h>

#include "test_files.h"

namespace tolvex::linux_host {
namespace {

using Kind = platform::NetworkInterface::Kind;

struct KindCase {
  std::string name;
  std::map<std::string, std::string> files;  // under /sys/class/net/<name>/; a trailing '/' makes a directory
  Kind kind;
};

TEST(LinuxNetworkInterfaces, KindFromSysfsAndName) {
  const std::vector<KindCase> cases{
      {"eth0", {{"uevent", "INTERFACE=eth0\nIFINDEX=2\n"}}, Kind::other},
      {"enp3s0", {}, Kind::other},
      {"wlan0", {}, Kind::wifi},
      {"wlp2s0", {{"uevent", "INTERFACE=wlp2s0\n"}}, Kind::wifi},
      {"radio0", {{"wireless/", ""}}, Kind::wifi},
      {"radio1", {{"phy80211/", ""}}, Kind::wifi},
      {"radio2", {{"uevent", "INTERFACE=radio2\nDEVTYPE=wlan\n"}}, Kind::wifi},
      {"wwan0", {}, Kind::cellular},
      {"wwp0s20f0u6", {}, Kind::cellular},
      {"usb0", {{"uevent", "DEVTYPE=wwan\nINTERFACE=usb0\n"}}, Kind::cellular},
      {"usb1", {{"uevent", "DEVTYPE=gadget\n"}}, Kind::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir root;
    const auto device = root.path() / c.name;
    // Made even when the case lists no files: enp3s0 and wlan0 then exist without a uevent, and
    // their kind has to come from the name.
    std::filesystem::create_directories(device);
    for (const auto& [file, contents] : c.files) {
      if (file.ends_with('/')) {
        std::filesystem::create_directories(device / file);
      } else {
        testing::writeFile(device / file, contents);
      }
    }
    EXPECT_EQ(interfaceKind(c.name, root.path()), c.kind);
  }
}

TEST(LinuxNetworkInterfaces, SystemListHasIpv4AddressesAndNoLoopback) {
  const auto interfaces = listIpv4Interfaces();
  ASSERT_TRUE(interfaces.has_value());
  // An empty list passes, so a machine with nothing but loopback does not fail here.
  for (const auto& interface : *interfaces) {
    SCOPED_TRACE(interface.name);
    in_addr address{};
    EXPECT_EQ(inet_pton(AF_INET, interface.ipv4.c_str(), &address), 1);
    EXPECT_NE(interface.name, "lo");
    EXPECT_FALSE(interface.ipv4.starts_with("127."));
  }
}

}  // namespace
}  // namespace tolvex::linux_host
