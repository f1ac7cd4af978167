#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tolvex/platform/web_view.h"

namespace tolvex::platform {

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
  // Scrolls a text control so that the end of its text is visible.
  virtual void scrollToEnd(const std::string& control) = 0;

  // Adds a web view filling the container control, with a clear background;
  // none when the screen has no such container.
  virtual std::shared_ptr<WebView> attachWebView(const std::string& container) = 0;

  // Called on the main thread with the action's name when the user triggers it.
  virtual void setActionHandler(std::function<void(const std::string& action)> handler) = 0;
  // Keeps the screen's controller alive while the host holds the screen; the
  // host drops the owner and the action handler when the screen is dismissed.
  virtual void setOwner(std::shared_ptr<void> owner) = 0;
};

using ScreenRef = std::shared_ptr<Screen>;

}  // namespace tolvex::platform
