#pragma once

/// @file
/// The device facts the account requests send.

#include "tolvex/tolvex_export.h"

#include <string>

#include "tolvex/TolvexTypes.h"

/// The device facts the account requests send; filled once, at SDK start-up.
/// Text fields, each with a reader and a setter: osVersion, mobileModel,
/// mobileID, country, locale, language, ipaddress, externalIpAddress,
/// deviceToken, carrierName (setOsVersion, ...). Thread: the main thread.
class TOLVEX_EXPORT TolvexDevice {
 public:
/// A record with every fact absent.
  TolvexDevice();
  /// Name for log lines.
  [[nodiscard]] std::string description() const;

  TOLVEX_TEXT_FIELD(osVersion, setOsVersion)
  TOLVEX_TEXT_FIELD(mobileModel, setMobileModel)
  TOLVEX_TEXT_FIELD(mobileID, setMobileID)
  TOLVEX_TEXT_FIELD(country, setCountry)
  TOLVEX_TEXT_FIELD(locale, setLocale)
  TOLVEX_TEXT_FIELD(language, setLanguage)
  TOLVEX_TEXT_FIELD(ipaddress, setIpaddress)
  TOLVEX_TEXT_FIELD(externalIpAddress, setExternalIpAddress)
  TOLVEX_TEXT_FIELD(deviceToken, setDeviceToken)
  TOLVEX_TEXT_FIELD(carrierName, setCarrierName)
};
