#include "ui/TolvexScreenController.h"

#include <utility>

#include "runtime/TolvexRuntime.h"
#include "tolvex/platform/host.h"

namespace tolvex::ui {

ScreenController::~ScreenController() {
  if (orientationObserver_) host().screens().removeOrientationObserver(*orientationObserver_);
}

ScreenRef ScreenController::makeView(const std::string& identifier) {
  return host().screens().createScreen("Views", identifier);
}

void ScreenController::connect() {
  const std::weak_ptr<ScreenController> weak = weak_from_this();
  view_->setActionHandler([weak](const platform::Action& action) {
    if (const auto controller = weak.lock()) controller->handleAction(action);
  });
}

void ScreenController::after(double seconds, std::function<void()> task) {
  host().runLoop().postAfter(seconds, [self = shared_from_this(), task = std::move(task)] { task(); });
}

void ScreenController::observeOrientation(std::function<void()> changed) {
  if (orientationObserver_) host().screens().removeOrientationObserver(*orientationObserver_);
  orientationObserver_ =
      host().screens().addOrientationObserver([weak = weak_from_this(), changed = std::move(changed)] {
        if (const auto self = weak.lock()) changed();
      });
}

void ScreenController::presentOn(const ScreenRef& presenterGiven, bool animated) {
  // Taken before the view loads: loading may change what the caller named
  // (the banner test screen makes itself the SDK's root).
  const ScreenRef presenter = presenterGiven;
  if (!std::exchange(loaded_, true)) viewDidLoad();
  presenter_ = presenter;
  // The view keeps its controller only while the host holds the view: a pair
  // the host refused would otherwise keep itself alive for good.
  view_->setOwner(shared_from_this());
  host().screens().present(presenter, view_, animated);
  if (!presenter || host().screens().presentedBy(presenter) != view_) view_->setOwner(nullptr);
}

bool ScreenController::isPresented() const {
  const auto presenter = presenter_.lock();
  return presenter && host().screens().presentedBy(presenter) == view_;
}

void ScreenController::dismiss(bool animated) {
  // The dismissal may release this controller: keep it for the call.
  const auto self = shared_from_this();
  if (!isPresented()) return;
  host().screens().dismissPresented(presenter_.lock(), animated);
}

}  // namespace tolvex::ui
