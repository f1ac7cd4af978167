#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolvex/views/screen_definitions.h"
#include "tolvex/views/screen_layout.h"
#include "tolvex/platform/http_exchange.h"
#include "tolvex/platform/run_loop.h"
#include "tolvex/platform/screen.h"

namespace tolvex::headless {

// The window the headless screens are drawn in: its size in points (a
// phone's, held upright, until a program sets another), the device pixels a
// point has, its orientations and insets.
struct HeadlessWindow {
  platform::Size size{390, 844};
  double scale = 1;
  platform::InterfaceOrientation interface = platform::InterfaceOrientation::portrait;
  platform::DeviceOrientation device = platform::DeviceOrientation::portrait;
  platform::Insets safeArea;
};

// A web view that loads for real when it has an HTTP exchange (a page answered
// below 400 has loaded, anything else failed), and otherwise waits for a test
// to say how its load ended.
class HeadlessWebView final : public platform::WebView, public std::enable_shared_from_this<HeadlessWebView> {
 public:
  enum class State { idle, loading, loaded, failed };

  explicit HeadlessWebView(platform::HttpExchange* http = nullptr) : http_(http) {}

  void load(const std::string& url) override;
  [[nodiscard]] std::string currentURL() const override { return currentURL_; }
  void setNavigationDecider(std::function<bool(const platform::Navigation& navigation)> decide) override;
  void setCommandSchemes(std::vector<std::string> schemes) override { commandSchemes_ = std::move(schemes); }
  void setLoadHandlers(std::function<void()> loaded, std::function<void(const std::string& error)> failed) override;
  void setScrollEnabled(bool enabled) override { scrollEnabled_ = enabled; }
  void setScrollIndicatorShown(bool shown) override { scrollIndicatorShown_ = shown; }
  void setUserInteractionEnabled(bool enabled) override { userInteractionEnabled_ = enabled; }
  void setClearBackground(bool clear) override { clearBackground_ = clear; }
  void scrollToTop() override { ++scrolledToTop_; }

  // A navigation the page's main frame starts, as a link the player touches
  // would (each call a touch of its own); answers whether it was allowed:
  // by the decider, and as an address the view may show.
  bool navigate(const std::string& url);
  // Any navigation, from any frame, touched or not; `pageURL` is filled in.
  bool navigate(platform::Navigation navigation);
  void finishLoading();
  void failLoading(const std::string& error);

  [[nodiscard]] const std::vector<std::string>& loadedURLs() const { return loadedURLs_; }
  [[nodiscard]] const std::vector<std::string>& commandSchemes() const { return commandSchemes_; }
  [[nodiscard]] State state() const { return state_; }
  [[nodiscard]] bool scrollEnabled() const { return scrollEnabled_; }
  [[nodiscard]] int scrolledToTop() const { return scrolledToTop_; }
  [[nodiscard]] nlohmann::json describe() const;

 private:
  bool decide(const platform::Navigation& navigation);
  void start(const std::string& url);

  platform::HttpExchange* http_;
  std::string currentURL_;
  std::vector<std::string> loadedURLs_;
  State state_ = State::idle;
  std::string error_;
  // Counts loads, so that the answer of a load that was replaced is ignored.
  std::uint64_t loadNumber_ = 0;
  bool scrollEnabled_ = true;
  bool scrollIndicatorShown_ = true;
  bool userInteractionEnabled_ = true;
  bool clearBackground_ = true;
  int scrolledToTop_ = 0;
  std::uint64_t touches_ = 0;
  std::vector<std::string> commandSchemes_;
  std::function<bool(const platform::Navigation&)> decide_;
  std::function<void()> loaded_;
  std::function<void(const std::string&)> failed_;
};

// What a headless screen needs from its host: the window, the run loop that
// times its animations, and the exchange its web views load through.
struct HeadlessScreenContext {
  std::shared_ptr<const HeadlessWindow> window;
  platform::RunLoop* loop = nullptr;
  platform::HttpExchange* http = nullptr;
};

// A screen as a view model: every control of its definition with its frame,
// text, image, hidden and enabled state, its web views, and the actions a
// person can trigger.
class HeadlessScreen final : public platform::Screen, public std::enable_shared_from_this<HeadlessScreen> {
 public:
  HeadlessScreen(std::string identifier, views::ScreenDefinition definition, HeadlessScreenContext context);

  [[nodiscard]] std::string identifier() const override { return identifier_; }
  void setText(const std::string& control, const std::string& text) override;
  [[nodiscard]] std::string text(const std::string& control) const override;
  void setHidden(const std::string& control, bool hidden) override;
  [[nodiscard]] bool isHidden(const std::string& control) const override;
  void setEnabled(const std::string& control, bool enabled) override;
  [[nodiscard]] bool isEnabled(const std::string& control) const override;
  void scrollToEnd(const std::string& control) override;
  void setImage(const std::string& control, const std::string& image) override;
  [[nodiscard]] std::string image(const std::string& control) const override;
  // In the parent's coordinates; a scroll container's children in its content.
  [[nodiscard]] platform::Rect frame(const std::string& control) const override;
  void setFrame(const std::string& control, const platform::Rect& frame) override;
  void animateFrame(const std::string& control, const platform::Rect& to, double seconds,
                    std::function<void()> done) override;
  [[nodiscard]] platform::Size viewSize() const override;
  void setPresentationStyle(platform::PresentationStyle style) override { presentationStyle_ = style; }
  std::shared_ptr<platform::WebView> attachWebView(const std::string& container) override;
  void setActionHandler(std::function<void(const platform::Action& action)> handler) override;
  void setPresentationHandler(std::function<void(platform::PresentationChange change)> handler) override {
    presentationHandler_ = std::move(handler);
  }
  void setOwner(std::shared_ptr<void> owner) override { owner_ = std::move(owner); }
  // A view model draws no picture: snapshotPNG() answers none, so a saved
  // screenshot names its file and writes nothing.

  [[nodiscard]] const views::ScreenDefinition& definition() const { return definition_; }
  [[nodiscard]] const std::vector<std::string>& actions() const { return definition_.actions; }
  [[nodiscard]] std::shared_ptr<HeadlessWebView> webView(const std::string& container) const;
  [[nodiscard]] platform::PresentationStyle presentationStyle() const { return presentationStyle_; }
  // Whether the control and every control it lies in are shown.
  [[nodiscard]] bool isVisible(const std::string& control) const;
  // A control's frame in the window, the scroll containers it lies in scrolled as they are.
  [[nodiscard]] platform::Rect windowFrame(const std::string& control) const;
  // Scrolls a scroll container's content to that offset (as far as it goes),
  // as a person's swipe would; false for any other control.
  bool setContentOffset(const std::string& control, const platform::Point& offset);
  [[nodiscard]] platform::Point contentOffset(const std::string& control) const;
  // Triggers an action the way a tap would: "pushClose:", or "pushButtons:3"
  // for the button of tag 3. False when the screen has no such action, or when
  // every control that sends it is hidden or disabled.
  bool press(const std::string& action);
  // Tells the presentation handler, as the host does.
  void presentationChanged(platform::PresentationChange change);
  // Drops the controller and the handlers, as a dismissal does.
  void release();
  // Controls with their state, web views, actions, presentation style.
  [[nodiscard]] nlohmann::json describe() const;

 private:
  struct ControlState {
    std::optional<std::string> text;
    std::optional<std::string> image;
    std::optional<bool> hidden;
    bool enabled = true;
    // From where the definition puts the control (see views::ScreenLayout).
    std::optional<platform::Rect> frameOffset;
    std::optional<platform::Rect> animatingToOffset;
    platform::Point contentOffset;
  };
  [[nodiscard]] const ControlState* stateOf(const std::string& control) const;
  // The screen laid out in the window as it is now.
  [[nodiscard]] views::ScreenLayout layout() const;

  std::string identifier_;
  views::ScreenDefinition definition_;
  HeadlessScreenContext context_;
  std::map<std::string, ControlState> states_;
  std::map<std::string, std::shared_ptr<HeadlessWebView>> webViews_;
  platform::PresentationStyle presentationStyle_ = platform::PresentationStyle::fullScreen;
  std::function<void(const platform::Action&)> actionHandler_;
  std::function<void(platform::PresentationChange)> presentationHandler_;
  std::shared_ptr<void> owner_;
};

}  // namespace tolvex::headless
