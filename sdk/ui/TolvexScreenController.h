#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tolvex/TolvexTypes.h"
#include "tolvex/platform/screen.h"
#include "tolvex/platform/screen_host.h"

namespace tolvex::ui {

// The logic of one SDK screen. The host makes the view from the definition
// set "Views"; the view loads (viewDidLoad) when it is first presented, once
// the caller has given the controller what it shows; once presented, the view
// keeps its controller alive until it is dismissed.
class ScreenController : public std::enable_shared_from_this<ScreenController> {
 public:
  virtual ~ScreenController();
  ScreenController(const ScreenController&) = delete;
  ScreenController& operator=(const ScreenController&) = delete;

  [[nodiscard]] const ScreenRef& view() const { return view_; }
  void presentOn(const ScreenRef& presenter, bool animated);
  // Dismisses this screen from the screen that presented it; nothing once it
  // has gone (what that screen presents by then is not this one's to close).
  void dismiss(bool animated);
  // Whether the screen that presented this one still presents it.
  [[nodiscard]] bool isPresented() const;

 protected:
  explicit ScreenController(ScreenRef view) : view_(std::move(view)) {}

  // Makes the view and its controller and connects them; none when the host
  // cannot make the view.
  template <typename Controller>
  static std::shared_ptr<Controller> instantiate(const std::string& identifier) {
    ScreenRef view = makeView(identifier);
    if (!view) return nullptr;
    std::shared_ptr<Controller> controller(new Controller(std::move(view)));
    controller->connect();
    return controller;
  }

  virtual void viewDidLoad() {}
  virtual void handleAction(const platform::Action& action) = 0;
  // Runs the task on the main thread after the delay (on the run loop's
  // clock), holding this controller alive until then.
  void after(double seconds, std::function<void()> task);
  // Calls `changed` on the main thread after every orientation change, for as
  // long as this controller lives.
  void observeOrientation(std::function<void()> changed);

 private:
  static ScreenRef makeView(const std::string& identifier);
  void connect();

  ScreenRef view_;
  bool loaded_ = false;
  std::optional<platform::ObserverId> orientationObserver_;
  std::weak_ptr<platform::Screen> presenter_;
};

}  // namespace tolvex::ui
