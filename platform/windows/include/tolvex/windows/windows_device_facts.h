#pragma once

#include "tolvex/platform/device_facts.h"

namespace tolvex::windows_host {

// Device facts of a Windows PC: the version the kernel reports (not the one a
// compatibility shim would), the processor architecture, the user's UI
// languages and locale, and the adapters' IPv4 addresses.
class WindowsDeviceFacts final : public platform::DeviceFacts {
 public:
  // "10.0.19045": major, minor and build from RtlGetVersion.
  [[nodiscard]] std::string systemVersion() const override;
  // "x86_64", "aarch64" or "i686", as uname(2) names them.
  [[nodiscard]] std::string machine() const override;
  // The user's preferred UI languages, then the locale's own language.
  [[nodiscard]] std::vector<std::string> preferredLanguages() const override;
  // The region of the user's default locale.
  [[nodiscard]] std::optional<std::string> regionCode() const override;
  // Wi-Fi adapters count as Wi-Fi, mobile broadband ones as cellular.
  [[nodiscard]] std::optional<std::vector<platform::NetworkInterface>> interfaces() const override;
  [[nodiscard]] std::optional<platform::SubscriberCarrier> subscriberCarrier() const override { return std::nullopt; }
  [[nodiscard]] bool isTablet() const override { return false; }
  [[nodiscard]] bool isCurrentSystem() const override { return true; }
  [[nodiscard]] std::string mediumDate(const platform::CalendarDay& day, const std::string& languageTag) const override;
};

}  // namespace tolvex::windows_host
