#pragma once

#include "tolvex/tolvex_export.h"

#include <cstdint>
#include <functional>
#include <string>

#include "tolvex/tolvex_events.h"

// The callback of each kind of event argument (see tolvex_events.h).
#define TOLVEX_EVENT_CALLBACK_NONE std::function<void()>
#define TOLVEX_EVENT_CALLBACK_CODE std::function<void(std::int32_t code)>
#define TOLVEX_EVENT_CALLBACK_TEXT std::function<void(const std::string& text)>

/// The receiver of the SDK's events, one callback per event of
/// tolvex_events.h: didFinishedLogin, didFailedLogin (the code),
/// didFinishedLoginForLink, didFinishedShowLogo, didAgreedTerms,
/// didFinishedLogout, didFailedLogout, didNotConnectedNetwork,
/// didReceivePushUrl (the URL), didFinishedBilling (the code),
/// didFinishedGetAccountLinkStatus, didReceivedBannerLink (the link) and
/// didFinishedBanner (the placement code). An empty callback counts as not
/// implemented and its events are dropped. didFinishedLogin and
/// didFailedLogin are the two a host application is expected to implement.
struct TOLVEX_EXPORT TolvexSDKDelegate {
#define TOLVEX_DELEGATE_MEMBER_(name, argument, logLine, message) TOLVEX_EVENT_CALLBACK_##argument name;
  TOLVEX_SDK_EVENTS(TOLVEX_DELEGATE_MEMBER_)
#undef TOLVEX_DELEGATE_MEMBER_
};
