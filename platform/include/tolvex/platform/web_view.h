#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvex::platform {

// Which frame of the page navigates.
enum class NavigationFrame {
  main,
  sub,
  // The host cannot tell yet: WebKitGTK names the frame only for the
  // addresses of the command schemes.
  unknown,
};

// A navigation the view is about to start, as its decider sees it.
struct Navigation {
  std::string url;
  NavigationFrame frame = NavigationFrame::main;
  // The address of the page the main frame shows while the navigation is
  // asked for; empty before the first one.
  std::string pageURL;
  // The touch of the player (a press, a tap, a key) that started it: one
  // number for every navigation one touch led to, counting from 1; 0 when no
  // touch did (a script on its own, a redirect, the screen's own load).
  std::uint64_t touch = 0;
};

// A web view inside a screen's container control. Whatever its decider
// answers, it shows nothing but web addresses and the blank pages
// (tolvex/platform/web_address.h, isWebViewAddress).
class WebView {
 public:
  virtual ~WebView() = default;

  // Starts loading the address; the navigation decider is asked first, as for
  // every navigation.
  virtual void load(const std::string& url) = 0;
  [[nodiscard]] virtual std::string currentURL() const = 0;
  // Asked before every navigation, the view's own loads included; answering
  // false refuses it.
  virtual void setNavigationDecider(std::function<bool(const Navigation& navigation)> decide) = 0;
  // Addresses of these schemes (lower case, no colon) are the page's
  // commands to its screen, never pages: the decider hears each one with the
  // frame it came from, and none loads.
  virtual void setCommandSchemes(std::vector<std::string> schemes) = 0;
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
