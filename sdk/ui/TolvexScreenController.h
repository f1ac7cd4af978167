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
// the caller has given the controller what it shows. From the moment it is
// handed to the host (it may wait there behind the screen its presenter shows)
// until it has left, the view keeps its controller alive; viewDidDisappear
// tells the controller that it has left, whoever dismissed it, and is where a
// screen raises the event that ends its flow: the game may then present the
// next screen at once.
class ScreenController : public std::enable_shared_from_this<ScreenController> {
 public:
  virtual ~ScreenController();
  ScreenController(const ScreenController&) = delete;
  ScreenController& operator=(const ScreenController&) = delete;

  [[nodiscard]] const ScreenRef& view() const { return view_; }
  // Refused (and logged) when the screen cannot be shown: no presenter, no window.
  platform::Presentation presentOn(const ScreenRef& presenter, bool animated);
  // Dismisses this screen with what it presents, or takes it from the screens
  // waiting; nothing once it has left.
  void dismiss(bool animated);
  // Whether the screen is shown now.
  [[nodiscard]] bool isPresented() const { return presented_; }

 protected:
  explicit ScreenController(ScreenRef view) : view_(std::move(view)) {}

  // Makes the view and its controller; none when the host cannot make the
  // view, which is logged with what is missing.
  template <typename Controller>
  static std::shared_ptr<Controller> instantiate(const std::string& identifier) {
    ScreenRef view = makeView(identifier);
    if (!view) return nullptr;
    return std::shared_ptr<Controller>(new Controller(std::move(view)));
  }

  virtual void viewDidLoad() {}
  // Each time the host shows the screen.
  virtual void viewDidAppear() {}
  // Once the screen has left, or has waited and will never come.
  virtual void viewDidDisappear() {}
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
  void presentationChanged(platform::PresentationChange change);

  ScreenRef view_;
  bool loaded_ = false;
  bool presented_ = false;
  // From presentOn until the screen has left.
  bool handedOver_ = false;
  std::optional<platform::ObserverId> orientationObserver_;
};

// The SDK's root screen lent to a presented screen, so that the SDK's screens
// opened meanwhile come over it, and given back once it has gone: to the root
// it was lent by, or, when that screen has given the root back too, to the
// one before it; only where the screen still is the root (or the saved one),
// so that no screen that has gone stays the root, in whatever order screens
// that leave together give it back. With `replacing`, as
// replacGameRootViewController does: the root before is the one saved too.
void lendGameRoot(const ScreenRef& screen, bool replacing);
void giveBackGameRoot(const ScreenRef& screen);

}  // namespace tolvex::ui
