/*
 * Lists the IPv4 addresses of interfaces that are up, loopback left out, and labels each as wifi,
 * cellular or other. The addresses come from getifaddrs; the label comes from the interface's
 * sysfs directory and, failing that, its name.
 */
#include "tolvex/linux/network_interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>
#include <system_error>

#include "tolvex/common/atomic_file.h"

namespace tolvex::linux_host {
namespace {

using Kind = platform::NetworkInterface::Kind;

// Finds the line by its prefix: "INTERFACE=wlan0\nDEVTYPE=wlan" gives "wlan". Without such a line
// the result is empty, which matches no kind.
std::string ueventDevtype(const std::filesystem::path& uevent) {
  const common::FileContents file = common::readWholeFile(uevent);
  constexpr std::string_view kKey = "DEVTYPE=";
  std::string_view text = file.bytes;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (line.starts_with(kKey)) {
      return std::string(line.substr(kKey.size()));
    }
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return {};
}

// The error_code form does not throw on a failed query; such a path counts as missing.
bool pathExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

struct FreeIfaddrs {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

}  // namespace

Kind interfaceKind(const std::string& name, const std::filesystem::path& sysClassNet) {
  const auto device = sysClassNet / name;
  const std::string devtype = ueventDevtype(device / "uevent");
  // Any one sign is enough, so an interface whose sysfs entries are missing is still recognised by
  // name: "wlp3s0" is wifi, "wwan0" falls through to cellular.
  if (devtype == "wlan" || pathExists(device / "wireless") || pathExists(device / "phy80211") || name.starts_with("wl")) {
    return Kind::wifi;
  }
  if (devtype == "wwan" || name.starts_with("ww")) {
    return Kind::cellular;
  }
  return Kind::other;
}

std::optional<std::vector<platform::NetworkInterface>> listIpv4Interfaces(const std::filesystem::path& sysClassNet) {
  ifaddrs* raw = nullptr;
  // A failed query answers none, which callers can tell from an empty list, meaning no address
  // qualified.
  if (getifaddrs(&raw) != 0) {
    return std::nullopt;
  }
  const std::unique_ptr<ifaddrs, FreeIfaddrs> list(raw);
  std::vector<platform::NetworkInterface> interfaces;
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    // ifa_addr may be null for an interface without an address, so that test must precede the
    // family test. The list has an entry per address, so an interface with two IPv4 addresses
    // appears twice.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK) != 0 ||
        (entry->ifa_flags & IFF_UP) == 0) {
      continue;
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) {
      continue;
    }
    interfaces.push_back({entry->ifa_name, interfaceKind(entry->ifa_name, sysClassNet), text});
  }
  return interfaces;
}

}  // namespace tolvex::linux_host
