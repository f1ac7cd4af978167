#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tolvex/platform/geometry.h"
#include "tolvex/platform/web_view.h"

namespace tolvex::platform {

// What the user triggered: the action's name as the definition gives it
// ("pushButtons:") and the tag of the control that sent it (0 when it has none).
struct Action {
  std::string name;
  int tag = 0;
};

// How a screen covers the one that presents it: all of the window, or over
// it with what lies beneath still showing through its clear parts.
enum class PresentationStyle { fullScreen, overCurrentContext };

// What became of a screen handed to a screen host to present.
enum class Presentation {
  presented,  // shown over its presenter now
  waiting,    // its presenter shows another screen: shown once that one has gone
  refused,    // it cannot be shown (see ScreenHost::present)
};

// What the screen host tells a screen of its presentation.
enum class PresentationChange {
  presented,  // it is shown now
  dismissed,  // it has left: dismissed, taken along by a dismissal below it,
              // or gone with its window; also a screen that waited and never came
};

// A screen's view, made by the host from a definition set and an identifier.
// The SDK's controllers (sdk/ui) own the logic and talk to the view through
// controls named as in the definition.
class Screen {
 public:
  virtual ~Screen() = default;

  [[nodiscard]] virtual std::string identifier() const = 0;

  virtual void setText(const std::string& control, const std::string& text) = 0;
  [[nodiscard]] virtual std::string text(const std::string& control) const = 0;
  virtual void setHidden(const std::string& control, bool hidden) = 0;
  [[nodiscard]] virtual bool isHidden(const std::string& control) const = 0;
  // Whether a control reacts to the user (a button that can be pressed).
  virtual void setEnabled(const std::string& control, bool enabled) = 0;
  [[nodiscard]] virtual bool isEnabled(const std::string& control) const = 0;
  // Scrolls a text control so that the end of its text is visible.
  virtual void scrollToEnd(const std::string& control) = 0;
  // A control's image, named by its path in the resources ("res.bundle/check_on.png").
  virtual void setImage(const std::string& control, const std::string& image) = 0;
  [[nodiscard]] virtual std::string image(const std::string& control) const = 0;

  // A control's frame in its parent's coordinates, as the definition lays it
  // out until it is set.
  [[nodiscard]] virtual Rect frame(const std::string& control) const = 0;
  virtual void setFrame(const std::string& control, const Rect& frame) = 0;
  // Moves a control to `to` over `seconds` on the run loop's clock, then calls
  // done (also when the screen has gone meanwhile).
  virtual void animateFrame(const std::string& control, const Rect& to, double seconds, std::function<void()> done) = 0;
  // The size of the screen's own view.
  [[nodiscard]] virtual Size viewSize() const = 0;
  virtual void setPresentationStyle(PresentationStyle style) = 0;

  // What the screen shows now, web content included, as a PNG image; empty
  // when the host draws nothing it could capture.
  [[nodiscard]] virtual std::vector<std::uint8_t> snapshotPNG() const { return {}; }

  // Adds a web view filling the container control, with a clear background;
  // none when the screen has no such container.
  virtual std::shared_ptr<WebView> attachWebView(const std::string& container) = 0;

  // Called on the main thread when the user triggers an action.
  virtual void setActionHandler(std::function<void(const Action& action)> handler) = 0;
  // Called on the main thread when the host has presented the screen and
  // when it has left; the host tells of the leaving before it lets go.
  virtual void setPresentationHandler(std::function<void(PresentationChange change)> handler) = 0;
  // Keeps the screen's controller alive while the host holds the screen (also
  // while it waits to be presented); the host drops the owner and the
  // handlers when the screen has left.
  virtual void setOwner(std::shared_ptr<void> owner) = 0;
};

using ScreenRef = std::shared_ptr<Screen>;

}  // namespace tolvex::platform
