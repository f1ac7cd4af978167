#pragma once

#include "tolvex/tolvex_export.h"

#include <cstdint>
#include <functional>
#include <string>

/// The receiver of the SDK's events. Each event is a callback; an empty one
/// counts as not implemented and its events are dropped. didFinishedLogin and
/// didFailedLogin are the two a host application is expected to implement.
struct TOLVEX_EXPORT TolvexSDKDelegate {
  std::function<void()> didFinishedLogin;
  std::function<void(std::int32_t code)> didFailedLogin;
  std::function<void()> didFinishedLoginForLink;
  std::function<void()> didFinishedShowLogo;
  std::function<void()> didAgreedTerms;
  std::function<void()> didFinishedLogout;
  std::function<void()> didFailedLogout;
  std::function<void()> didNotConnectedNetwork;
  std::function<void(const std::string& url)> didReceivePushUrl;
  std::function<void(std::int32_t code)> didFinishedBilling;
  std::function<void()> didFinishedGetAccountLinkStatus;
  std::function<void(const std::string& linkURL)> didReceivedBannerLink;
  std::function<void(const std::string& bannerName)> didFinishedBanner;
};
