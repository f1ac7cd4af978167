#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tolvex/common/route_reachability.h"
#include "tolvex/platform/device_facts.h"

namespace tolvex::linux_host {

using common::InterfaceLister;

inline const std::filesystem::path kSysClassNet = "/sys/class/net";

// Wi-Fi when sysfs shows a wireless device (DEVTYPE=wlan, a wireless or
// phy80211 entry) or the name starts with "wl"; cellular for a WWAN
// (DEVTYPE=wwan or a name starting with "ww"); other otherwise.
platform::NetworkInterface::Kind interfaceKind(const std::string& name,
                                               const std::filesystem::path& sysClassNet = kSysClassNet);

// The system's interfaces from getifaddrs, in its order, kinds from sysfs.
std::optional<std::vector<platform::NetworkInterface>> listIpv4Interfaces(
    const std::filesystem::path& sysClassNet = kSysClassNet);

}  // namespace tolvex::linux_host
