#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tolvex/platform/screen.h"

namespace tolvex::platform {

enum class AlertStyle { actionSheet = 0, alert = 1 };

struct AlertSpec {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;  // in display order
  AlertStyle style = AlertStyle::alert;
  int tag = 0;
};

using AlertId = std::uint64_t;
using ObserverId = std::uint64_t;
using AlertPressHandler = std::function<void(std::size_t index, const std::string& title)>;

// Creates, presents and dismisses screens, and shows alerts.
class ScreenHost {
 public:
  virtual ~ScreenHost() = default;

  // None when the definition set has no screen of that identifier;
  // whyNotCreated then says what is missing.
  virtual ScreenRef createScreen(const std::string& definitionSet, const std::string& identifier) = 0;
  [[nodiscard]] virtual std::string whyNotCreated(const std::string& definitionSet,
                                                  const std::string& identifier) const = 0;
  // A screen presents one screen at a time. A screen handed to a presenter
  // that already presents one waits, with the others handed to it, in the
  // order they came, until what it presents is dismissed; what waited for a
  // screen that is dismissed waits for that screen's presenter instead. The
  // screen's presentation handler hears when it is presented and when it has
  // left. Refused: no presenter, a screen of no screen host of this one's, a
  // screen already presented or waiting, or no window to draw in.
  virtual Presentation present(const ScreenRef& presenter, const ScreenRef& screen, bool animated) = 0;
  // Dismisses what the presenter presents, with everything above it; nothing
  // when it presents nothing.
  virtual void dismissPresented(const ScreenRef& presenter, bool animated) = 0;
  // Dismisses the screen with everything above it, or takes it from the
  // screens waiting; nothing when it is neither.
  virtual void dismiss(const ScreenRef& screen, bool animated) = 0;
  [[nodiscard]] virtual ScreenRef presentedBy(const ScreenRef& presenter) const = 0;

  // Shows an alert over the presenter (none: a system alert over everything).
  // A press closes the alert, then calls onPress.
  virtual AlertId showAlert(const ScreenRef& presenter, AlertSpec alert, AlertPressHandler onPress) = 0;
  // Closes an alert that is still open; unknown ids are ignored.
  virtual void dismissAlert(AlertId id, bool animated) = 0;

  // The orientation the screens are drawn in, and how the device is held.
  [[nodiscard]] virtual InterfaceOrientation interfaceOrientation() const = 0;
  [[nodiscard]] virtual DeviceOrientation deviceOrientation() const = 0;
  // Calls `changed` on the main thread after either orientation changed.
  virtual ObserverId addOrientationObserver(std::function<void()> changed) = 0;
  virtual void removeOrientationObserver(ObserverId id) = 0;
  // What of the window system bars or corners cover.
  [[nodiscard]] virtual Insets safeAreaInsets() const = 0;
};

}  // namespace tolvex::platform
