/*
 * Fills a device record from the host's values at construction, and keeps one shared record in the
 * SDK state for later callers.
 */
#include "tolvex/TolvexDevice.h"

#include <fmt/format.h>

#include "runtime/TolvexRuntime.h"
#include "runtime/SdkState.h"
#include "util/TolvexDeviceRecord.h"
#include "util/TolvexText.h"
#include "util/TolvexUtil.h"

TolvexDevice::TolvexDevice() {
  externalIpAddress_ = std::string("0.0.0.0");
  osVersion_ = TolvexUtil::getOSVersion();
  mobileModel_ = TolvexUtil::getDeviceName();
  mobileID_ = TolvexUtil::getDeviceUUID();
  if (const auto country = TolvexUtil::getCurrentCountryCode()) country_ = tolvex::lowerCased(*country);
  locale_ = tolvex::lowerCased(TolvexUtil::getCurrentLocale());
  // "en-us" gives "en"; a locale shorter than two characters leaves the language as it was.
  if (locale_->size() >= 2) language_ = locale_->substr(0, 2);
  ipaddress_ = TolvexUtil::getLocalIpAddress();
  deviceToken_ = std::string();
  if (const auto carrier = tolvex::host().device().subscriberCarrier()) {
    carrierName_ = carrier->name;
  } else {
    carrierName_ = std::string("wifi");
  }
}

std::string TolvexDevice::description() const {
  return fmt::format("<TolvexDevice: {}>", static_cast<const void*>(this));
}

namespace tolvex {

std::shared_ptr<TolvexDevice> currentDevice() {
  // A reference to the state's own slot, so the assignment below stores the record there. Once the
  // slot is emptied, the next call builds a new record.
  std::shared_ptr<TolvexDevice>& record = state().deviceInfo;
  if (!record) record = std::make_shared<TolvexDevice>();
  return record;
}

}  // namespace tolvex
