#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tolvex/platform/geometry.h"
#include "tolvex/views/screen_definitions.h"

namespace tolvex::views {

// Where a control lies once its screen is laid out.
struct Placement {
  // In its parent's coordinates (a scroll container's children: in its content).
  platform::Rect frame;
  // In the window's, each scroll container it lies in scrolled as it is.
  platform::Rect windowFrame;
  // What its children are laid out in: a scroll container's content, any
  // other control's own size.
  platform::Size contentSize;
};

// What a layout depends on besides the definition. The screen's view fills
// the window, so the view's coordinates are the window's.
struct LayoutInput {
  platform::Size view;
  platform::Insets safeArea;
  // How far a frame the screen's controller set lies from where the
  // definition puts the control; none while no frame is set.
  std::function<std::optional<platform::Rect>(const std::string& control)> frameOffset;
  // How far a scroll container is scrolled (clamped to its range here).
  std::function<platform::Point(const std::string& control)> contentOffset;
};

// Lays a screen out: every control of the definition, in its order (parents
// before children), by its frame, or by its fit, and moved by the frame its
// controller set. A frame set is kept as an offset from the definition's
// place, so a control set where its definition puts it follows its parent's
// size as the window changes, as one never set does.
class ScreenLayout {
 public:
  ScreenLayout(const ScreenDefinition& screen, const LayoutInput& input);

  // None for a name the definition does not have.
  [[nodiscard]] const Placement* placement(const std::string& control) const;
  // Where the definition puts the control, before any frame set for it.
  [[nodiscard]] platform::Rect definedFrame(const std::string& control) const;
  // The offset a scroll container is at, within its range.
  [[nodiscard]] platform::Point contentOffset(const std::string& control) const;
  // How far a scroll container can scroll: its content's size less its own.
  [[nodiscard]] platform::Size scrollRange(const std::string& control) const;

 private:
  struct Laid {
    const ControlDefinition* definition;
    platform::Rect defined;
    Placement placement;
    platform::Point offset;
  };
  [[nodiscard]] const Laid* find(const std::string& control) const;

  std::vector<Laid> controls_;
};

// The frame offset that puts a control at `frame` when the definition puts it at `defined`.
platform::Rect offsetBetween(const platform::Rect& defined, const platform::Rect& frame);
platform::Rect offsetBy(const platform::Rect& defined, const platform::Rect& offset);

}  // namespace tolvex::views
