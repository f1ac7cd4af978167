#include <cmath>
#include <cstdlib>

#include "runtime/TolvexRuntime.h"
#include "util/TolvexTime.h"
#include "util/TolvexUtil.h"

namespace {

using tolvex::platform::NetworkInterface;

tolvex::platform::DeviceFacts& device() { return tolvex::host().device(); }

}  // namespace

std::string TolvexUtil::getOSVersion() { return device().systemVersion(); }

std::string TolvexUtil::getDeviceName() { return device().machine(); }

std::string TolvexUtil::getCurrentLocale() {
  const auto languages = device().preferredLanguages();
  return languages.empty() ? std::string() : languages.front();
}

tolvex::OptString TolvexUtil::getCurrentCountryCode() { return device().regionCode(); }

// The clock counts seconds, so this is milliseconds with any fraction kept: 1.5 gives 1500.
double TolvexUtil::getCurrentTimestamp() { return tolvex::host().clock().unixTime() * 1000.0; }

std::string TolvexUtil::getCurrentDate() { return tolvex::formatLocalTime(tolvex::host().clock(), "%Y-%m-%d"); }

std::string TolvexUtil::getCurrnetDateAndTimeGMT() {
  return tolvex::formatGMTTime(tolvex::host().clock(), "%Y-%m-%d %H:%M:%S");
}

int TolvexUtil::getCurrentGMTRegion() {
  const auto& clock = tolvex::host().clock();
  // Whole hours, cut toward zero: 19800 seconds (5.5 hours) gives 5, and -12600 (-3.5 hours) gives
  // -3. The offset is asked for the present moment, so it follows daylight saving time.
  return static_cast<int>(std::trunc(clock.utcOffsetSeconds(clock.unixTime()) / 3600.0));
}

tolvex::OptString TolvexUtil::getAppVersion() {
  const std::string& version = tolvex::settings().appVersion;
  // An empty setting means no version, which callers see as nullopt and not as an empty text.
  if (version.empty()) return std::nullopt;
  return version;
}

std::string TolvexUtil::getLocalDate() {
  return tolvex::host().device().mediumDate(tolvex::localDay(tolvex::host().clock()), getCurrentLocale());
}

bool TolvexUtil::isPlatformPad() { return device().isTablet(); }

bool TolvexUtil::isCurrentSystem() { return device().isCurrentSystem(); }

int TolvexUtil::checkConnectionWithUrl(const std::string& host) {
  const int status = tolvex::host().reachability().status(host);
  if (!isCurrentSystem()) return -1;
  // Only the three known states pass through; another value becomes -1, the same answer as on a
  // system that is not current.
  switch (status) {
    case tolvex::platform::kNotReachable:
    case tolvex::platform::kReachableViaWiFi:
    case tolvex::platform::kReachableViaCellular:
      return status;
    default:
      return -1;
  }
}

int TolvexUtil::checkNetworkStatus() { return checkConnectionWithUrl(tolvex::settings().reachabilityHost); }

std::string TolvexUtil::getLocalIpAddress() {
  const auto interfaces = device().interfaces();
  if (!interfaces) return "0.0.0.0";
  // Per interface the last address wins; a Wi-Fi interface is preferred to a
  // wired one, which a desktop counts as Wi-Fi, and both to a cellular one.
  std::string wifiName, wifi, wiredName, wired, cellularName, cellular;
  const auto remember = [](const NetworkInterface& entry, std::string& name, std::string& address) {
    if (name.empty() || name == entry.name) {
      name = entry.name;
      address = entry.ipv4;
    }
  };
  for (const NetworkInterface& entry : *interfaces) {
    switch (entry.kind) {
      case NetworkInterface::Kind::wifi:
        remember(entry, wifiName, wifi);
        break;
      case NetworkInterface::Kind::other:
        remember(entry, wiredName, wired);
        break;
      case NetworkInterface::Kind::cellular:
        remember(entry, cellularName, cellular);
        break;
    }
  }
  // An interface may have been remembered with an empty address; it then counts as absent and the
  // next kind is tried.
  if (!wifi.empty()) return wifi;
  if (!wired.empty()) return wired;
  if (!cellular.empty()) return cellular;
  return "0.0.0.0";
}
