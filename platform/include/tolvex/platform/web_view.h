#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tolvex::platform {

// A web view inside a screen's container control.
class WebView {
 public:
  virtual ~WebView() = default;

  // Starts loading the address; the navigation decider is asked first, as for
  // every navigation.
  virtual void load(const std::string& url) = 0;
  [[nodiscard]] virtual std::string currentURL() const = 0;
  // Asked before every navigation, the view's own loads included; answering
  // false refuses it.
  virtual void setNavigationDecider(std::function<bool(const std::string& url)> decide) = 0;
  // Told when a page has loaded, or failed to (with what went wrong).
  virtual void setLoadHandlers(std::function<void()> loaded, std::function<void(const std::string& error)> failed) = 0;

  // Whether the page scrolls, and shows its vertical scroll indicator.
  virtual void setScrollEnabled(bool enabled) = 0;
  virtual void setScrollIndicatorShown(bool shown) = 0;
  // Whether the user can touch the page's links at all.
  virtual void setUserInteractionEnabled(bool enabled) = 0;
  // A clear background lets the screen beneath show through the page's.
  virtual void setClearBackground(bool clear) = 0;
  // Back to the top-left corner, without animation.
  virtual void scrollToTop() = 0;
};

}  // namespace tolvex::platform
