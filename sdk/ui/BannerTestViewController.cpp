/*
 * Opens the banner of a sample placement from the button pressed. While shown, the screen lends
 * itself as the game root, so banners come up over it, and it gives the root back when it goes.
 */
#include "ui/BannerTestViewController.h"

#include <array>

#include "runtime/SdkState.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/platform/host.h"
#include "util/TolvexLog.h"

namespace {

constexpr std::array<const char*, 4> kCodes{"login", "main", "shop", "ingame"};

}  // namespace

std::shared_ptr<BannerTestViewController> BannerTestViewController::create() {
  auto controller = instantiate<BannerTestViewController>(kIdentifier);
  if (controller) controller->view()->setPresentationStyle(tolvex::platform::PresentationStyle::overCurrentContext);
  return controller;
}

void BannerTestViewController::viewDidAppear() {
  // Banners asked for from here are presented over this screen while it is shown.
  oldGameRootViewController_ = tolvex::state().gameRootViewController;
  // The old root is read first, because this call puts this screen in its place.
  tolvex::ui::lendGameRoot(view(), false);
}

void BannerTestViewController::viewDidDisappear() { tolvex::ui::giveBackGameRoot(view()); }

void BannerTestViewController::handleAction(const tolvex::platform::Action& action) {
  if (action.name == "pushButtons:") {
    pushButtons(action.tag);
  } else if (action.name == "pushClose:") {
    pushClose();
  }
}

void BannerTestViewController::pushButtons(int tag) {
  TolvexLog::pushLog("orientation : %d", static_cast<int>(tolvex::host().screens().interfaceOrientation()));
  // Tags count from 1, the table from 0: tag 3 is kCodes[2], "shop". A tag outside 1 to 4 leaves
  // only the log line.
  if (tag < 1 || tag > static_cast<int>(kCodes.size())) return;
  TolvexSDK::ShowBanner(kCodes[static_cast<std::size_t>(tag - 1)]);
}

void BannerTestViewController::pushClose() {
  TolvexLog::pushLog("pushClose");
  dismiss(true);
}
