/*
 * Shows the signed-in account and turns its buttons into SDK calls. Loading the view installs a
 * refresh callback in the shared SDK state; appearing makes the view both the game root and the
 * registered account screen, and disappearing undoes both. The callback redraws the labels only
 * while that registration holds, so an instance that has been replaced stays quiet.
 */
#include "ui/AccountInfoViewController.h"

#include "runtime/SdkState.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/TolvexUser.h"
#include "ui/AccountLinkViewController.h"
#include "util/TolvexLogValue.h"

std::shared_ptr<AccountInfoViewController> AccountInfoViewController::create() {
  return instantiate<AccountInfoViewController>(kIdentifier);
}

void AccountInfoViewController::presentOnGameRoot() {
  if (const auto screen = create()) screen->presentOn(TolvexSDK::getGameRootViewController(), true);
}

void AccountInfoViewController::viewDidAppear() {
  // As replacGameRootViewController does, and undone when the screen has gone.
  tolvex::ui::lendGameRoot(view(), true);
  TolvexSDK::setAccountInfoViewController(view());
}

void AccountInfoViewController::viewDidDisappear() {
  tolvex::ui::giveBackGameRoot(view());
  // Cleared only if it still names this view, so a late disappearance does not unregister a newer
  // account screen that took the slot.
  if (tolvex::state().accountInfoViewController == view()) TolvexSDK::setAccountInfoViewController(nullptr);
}

void AccountInfoViewController::viewDidLoad() {
  // Refreshed from outside (sign-ins, sign-outs) while this screen is the registered one.
  const std::weak_ptr<AccountInfoViewController> weak =
      std::static_pointer_cast<AccountInfoViewController>(shared_from_this());
  // Stored in shared state and left there when the screen goes, so it holds the controller weakly;
  // once that is gone, lock yields null and the call does nothing.
  tolvex::state().updateAccountInfoControls = [weak] {
    const auto self = weak.lock();
    if (self && tolvex::state().accountInfoViewController == self->view()) self->updateControls();
  };
  updateControls();
}

void AccountInfoViewController::handleAction(const tolvex::platform::Action& action) {
  if (action.name == "pushClose:") {
    pushClose();
  } else if (action.name == "pushLogout:") {
    pushLogout();
  } else if (action.name == "pushAccountLink:") {
    pushAccountLink();
  } else if (action.name == "pushGetAccountLink:") {
    pushGetAccountLink();
  }
}

void AccountInfoViewController::updateControls() {
  const auto user = TolvexSDK::getUser();
  view()->setHidden("buttonLink", false);
  view()->setHidden("buttonLogout", true);
  view()->setText("labelStatus", tolvex::formatLogMessage("인증 상태 : %@", {TolvexSDK::getPlatformName()}));
  // Without a user the key is shown as empty text after its caption.
  view()->setText("labelUID",
                  tolvex::formatLogMessage("User Key : %@", {user ? tolvex::textOrEmpty(user->platformUID()) : ""}));
  view()->setText("labelPlatformUID", "");
}

void AccountInfoViewController::pushClose() { dismiss(true); }

void AccountInfoViewController::pushLogout() { TolvexSDK::Logout(); }

void AccountInfoViewController::pushAccountLink() {
  if (const auto link = AccountLinkViewController::create()) link->presentOn(view(), true);
}

void AccountInfoViewController::pushGetAccountLink() { TolvexSDK::GetAccountLinkStatus(); }
