#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "tolvex/linux/network_interfaces.h"
#include "tolvex/platform/device_facts.h"

namespace tolvex::linux_host {

// Where LinuxDeviceFacts reads from; empty members take the system's.
struct DeviceFactSources {
  std::function<const char*(const char*)> getenv;
  InterfaceLister listInterfaces;
  // Tried in order, as os-release(5) asks.
  std::vector<std::filesystem::path> osReleaseFiles{"/etc/os-release", "/usr/lib/os-release"};
};

// Device facts of a Linux desktop. Languages follow gettext's order: the
// LANGUAGE list, else the first set of LC_ALL, LC_MESSAGES, LANG. The region
// is the territory of the first of LC_ALL, LC_MESSAGES, LANG that has one.
class LinuxDeviceFacts final : public platform::DeviceFacts {
 public:
  explicit LinuxDeviceFacts(DeviceFactSources sources = {});

  // VERSION_ID of os-release, else the kernel release.
  [[nodiscard]] std::string systemVersion() const override;
  [[nodiscard]] std::string machine() const override;
  [[nodiscard]] std::vector<std::string> preferredLanguages() const override;
  [[nodiscard]] std::optional<std::string> regionCode() const override;
  [[nodiscard]] std::optional<std::vector<platform::NetworkInterface>> interfaces() const override;
  [[nodiscard]] std::optional<platform::SubscriberCarrier> subscriberCarrier() const override { return std::nullopt; }
  [[nodiscard]] bool isTablet() const override { return false; }
  [[nodiscard]] std::string mediumDate(const platform::CalendarDay& day, const std::string& languageTag) const override;
  // The system's version is the distribution's (os-release), which says
  // nothing of what the SDK's system gate asks: a desktop always has it.
  [[nodiscard]] bool isCurrentSystem() const override { return true; }

 private:
  [[nodiscard]] std::string_view environment(const char* name) const;

  DeviceFactSources sources_;
};

}  // namespace tolvex::linux_host
