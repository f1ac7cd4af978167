#pragma once

#include <string>
#include <string_view>

#include "TolvexEvent.h"
#include "engine/Component.h"

namespace sample {

// The component of the scene object "TolvexListener": one method per SDK
// message, each writing a console line and raising its event. The events are
// shared by the whole game, so subscribers outlive scene changes.
class TolvexEventListener final : public engine::Component {
 public:
  static constexpr std::string_view kClassName = "TolvexEventListener";
  // The scene object the SDK's messages are sent to.
  static constexpr std::string_view kObjectName = "TolvexListener";

  using Event = TolvexEvent<>;
  using TextEvent = TolvexEvent<const std::string&>;

  static inline Event didFinishedShowLogo;
  static inline Event didFinishedLogin;
  static inline Event didFinishedLoginForLink;
  static inline TextEvent didFailedLogin;  // the failure code
  static inline Event didFinishedLogout;
  static inline Event didFailedLogout;
  static inline Event didAgreedTerms;
  static inline TextEvent didReceivePushUrl;   // the URL
  static inline TextEvent didFinishedBilling;  // the result code
  static inline Event didFinishedGetAccountLinkStatus;
  static inline TextEvent didReceivedBannerLink;  // the link
  static inline TextEvent didFinishedBanner;      // the placement code
  static inline Event didTerminateApp;

  TolvexEventListener();

  [[nodiscard]] std::string_view className() const override { return kClassName; }

  // Every event without subscribers.
  static void ClearAll();

 private:
  void listen(const char* message, Event& event);
  void listen(const char* message, TextEvent& event);
  void onFinishedShowLogo();
};

}  // namespace sample
