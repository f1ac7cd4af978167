#include "ui/TolvexScreenController.h"

#include <algorithm>
#include <utility>

#include "runtime/SdkState.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/platform/host.h"
#include "util/TolvexLog.h"

namespace tolvex::ui {
namespace {

constexpr const char* kDefinitionSet = "Views";

}  // namespace

ScreenController::~ScreenController() {
  if (orientationObserver_) host().screens().removeOrientationObserver(*orientationObserver_);
}

ScreenRef ScreenController::makeView(const std::string& identifier) {
  platform::ScreenHost& screens = host().screens();
  ScreenRef view = screens.createScreen(kDefinitionSet, identifier);
  if (!view) {
    TolvexLog::pushWarning("[createScreen] the screen \"%@\" cannot be made: %@", identifier,
                           screens.whyNotCreated(kDefinitionSet, identifier));
  }
  return view;
}

void ScreenController::connect() {
  const std::weak_ptr<ScreenController> weak = weak_from_this();
  view_->setActionHandler([weak](const platform::Action& action) {
    if (const auto controller = weak.lock()) controller->handleAction(action);
  });
  view_->setPresentationHandler([weak](platform::PresentationChange change) {
    if (const auto controller = weak.lock()) controller->presentationChanged(change);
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

platform::Presentation ScreenController::presentOn(const ScreenRef& presenter, bool animated) {
  if (handedOver_) return platform::Presentation::refused;  // shown or waiting already
  // The view keeps its controller while the host holds the view: a pair the
  // host refused would otherwise keep itself alive for good.
  handedOver_ = true;
  // Again each time: the host drops the handlers when a screen leaves.
  connect();
  view_->setOwner(shared_from_this());
  const platform::Presentation presentation = host().screens().present(presenter, view_, animated);
  if (presentation == platform::Presentation::refused) {
    handedOver_ = false;
    view_->setOwner(nullptr);
    TolvexLog::pushWarning("[presentOn] the screen \"%@\" cannot be shown: %@", view_->identifier(),
                           presenter ? "there is no window to show it in" : "there is no root screen to show it on");
  }
  return presentation;
}

void ScreenController::presentationChanged(platform::PresentationChange change) {
  // What the handlers start may let go of this controller: keep it for the call.
  const auto self = shared_from_this();
  if (change == platform::PresentationChange::presented) {
    presented_ = true;
    if (!std::exchange(loaded_, true)) viewDidLoad();
    viewDidAppear();
  } else {
    presented_ = false;
    handedOver_ = false;
    viewDidDisappear();
  }
}

void ScreenController::dismiss(bool animated) {
  // The dismissal may release this controller: keep it for the call.
  const auto self = shared_from_this();
  host().screens().dismiss(view_, animated);
}

void lendGameRoot(const ScreenRef& screen, bool replacing) {
  SdkState& sdk = state();
  sdk.gameRootLoans.emplace_back(screen, sdk.gameRootViewController);
  if (replacing) sdk.gameRootViewControllerOriginal = sdk.gameRootViewController;
  sdk.gameRootViewController = screen;
}

void giveBackGameRoot(const ScreenRef& screen) {
  SdkState& sdk = state();
  auto& loans = sdk.gameRootLoans;
  const auto loan = std::find_if(loans.begin(), loans.end(), [&](const auto& entry) { return entry.first == screen; });
  if (loan == loans.end()) return;
  const ScreenRef before = loan->second;
  loans.erase(loan);
  // A screen lent the root by this one gives it back to this one's lender.
  for (auto& entry : loans) {
    if (entry.second == screen) entry.second = before;
  }
  if (sdk.gameRootViewController == screen) sdk.gameRootViewController = before;
  if (sdk.gameRootViewControllerOriginal == screen) sdk.gameRootViewControllerOriginal = before;
}

}  // namespace tolvex::ui
