#include "ui/TolvexScreenController.h"

#include "runtime/TolvexRuntime.h"
#include "tolvex/platform/host.h"

namespace tolvex::ui {

ScreenRef ScreenController::makeView(const std::string& identifier) {
  return host().screens().createScreen("Views", identifier);
}

void ScreenController::connect() {
  const std::weak_ptr<ScreenController> weak = weak_from_this();
  view_->setActionHandler([weak](const std::string& action) {
    if (const auto controller = weak.lock()) controller->handleAction(action);
  });
  viewDidLoad();
}

void ScreenController::presentOn(const ScreenRef& presenter, bool animated) {
  presenter_ = presenter;
  // The view keeps its controller only while the host holds the view: a pair
  // the host refused would otherwise keep itself alive for good.
  view_->setOwner(shared_from_this());
  host().screens().present(presenter, view_, animated);
  if (!presenter || host().screens().presentedBy(presenter) != view_) view_->setOwner(nullptr);
}

void ScreenController::dismiss(bool animated) {
  // The dismissal may release this controller: keep it for the call.
  const auto self = shared_from_this();
  if (const auto presenter = presenter_.lock()) host().screens().dismissPresented(presenter, animated);
}

}  // namespace tolvex::ui
