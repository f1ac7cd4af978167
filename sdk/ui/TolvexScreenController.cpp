#include "ui/TolvexScreenController.h"

#include "core/TolvexRuntime.h"

namespace tolvex::ui {

ScreenRef ScreenController::makeView(const std::string& identifier) {
  return host().screens().createScreen("Views", identifier);
}

void ScreenController::connect() {
  const std::weak_ptr<ScreenController> weak = weak_from_this();
  view_->setActionHandler([weak](const std::string& action) {
    if (const auto controller = weak.lock()) controller->handleAction(action);
  });
  view_->setOwner(shared_from_this());
  viewDidLoad();
}

void ScreenController::presentOn(const ScreenRef& presenter, bool animated) {
  presenter_ = presenter;
  host().screens().present(presenter, view_, animated);
}

void ScreenController::dismiss(bool animated) {
  // The dismissal may release this controller: keep it for the call.
  const auto self = shared_from_this();
  if (const auto presenter = presenter_.lock()) host().screens().dismissPresented(presenter, animated);
}

}  // namespace tolvex::ui
