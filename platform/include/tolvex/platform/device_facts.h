#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tolvex::platform {

struct NetworkInterface {
  enum class Kind { wifi, cellular, other };
  std::string name;
  Kind kind = Kind::other;
  std::string ipv4;  // dotted decimal
};

// A day of the calendar: month 1 to 12, day 1 to 31.
struct CalendarDay {
  int year = 1970;
  int month = 1;
  int day = 1;
};

struct SubscriberCarrier {
  std::optional<std::string> name;  // a carrier may have no name
};

// What the device and its user's settings say. Read afresh at every call.
class DeviceFacts {
 public:
  virtual ~DeviceFacts() = default;

  // The operating system's version text, for example "12".
  [[nodiscard]] virtual std::string systemVersion() const = 0;
  // The kernel's machine field: the hardware model identifier.
  [[nodiscard]] virtual std::string machine() const = 0;
  // The user's preferred languages as tags such as "ko-KR" or "zh-Hans-CN", first preferred first.
  [[nodiscard]] virtual std::vector<std::string> preferredLanguages() const = 0;
  // The region of the current locale ("KR"), none when it has no region.
  [[nodiscard]] virtual std::optional<std::string> regionCode() const = 0;
  // The IPv4 addresses of the network interfaces in system order; none when
  // the list cannot be read. Loopback interfaces are left out.
  [[nodiscard]] virtual std::optional<std::vector<NetworkInterface>> interfaces() const = 0;
  // The mobile subscriber's carrier; none on a device without one.
  [[nodiscard]] virtual std::optional<SubscriberCarrier> subscriberCarrier() const = 0;
  [[nodiscard]] virtual bool isTablet() const = 0;
  // The day in the medium style of the language tag's locale as the system
  // knows it ("Mar 3, 2026" in en-US, "3 mars 2026" in fr-FR); a locale the
  // system does not have formats as English does.
  [[nodiscard]] virtual std::string mediumDate(const CalendarDay& day, const std::string& languageTag) const = 0;
  // Whether the system has what a phone has from system version 9.0 on
  // (launch notifications, the reachability check, current presentation); the
  // SDK's old-system paths run only where it has not. Every Linux desktop has
  // it, whatever its distribution's numbering says (Debian 12, Alpine 3.19).
  [[nodiscard]] virtual bool isCurrentSystem() const = 0;
};

}  // namespace tolvex::platform
