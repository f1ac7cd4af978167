#pragma once

#include <string>
#include <string_view>

#include "TolvexEvent.h"
#include "engine/Component.h"
#include "tolvex/tolvex_host.h"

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
  // A code arrives as its decimal text.
  using NONE = Event;
  using CODE = TextEvent;
  using TEXT = TextEvent;

  // One event per message the SDK sends (tolvex/tolvex_events.h).
#define SAMPLE_LISTENER_EVENT_(name, argument) static inline argument name;
  TOLVEX_LISTENER_MESSAGES(SAMPLE_LISTENER_EVENT_)
#undef SAMPLE_LISTENER_EVENT_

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
