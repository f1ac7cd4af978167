/*
 * Maps each sign-in button to a platform and starts that login after asking the screen to close.
 */
#include "ui/LoginViewController.h"

#include "tolvex/TolvexTypes.h"
#include "tolvex/TolvexSDK.h"

std::shared_ptr<LoginViewController> LoginViewController::create() {
  return instantiate<LoginViewController>(kIdentifier);
}

void LoginViewController::handleAction(const tolvex::platform::Action& action) {
  if (action.name == "pushLoginFacebook:") {
    pushLoginFacebook();
  } else if (action.name == "pushLoginGooglePlus:") {
    pushLoginGooglePlus();
  } else if (action.name == "pushLoginGuest:") {
    pushLoginGuest();
  } else if (action.name == "pushClose:") {
    pushClose();
  }
}

// The controls take "hidden" where the parameter says "waiting", hence the negation.
void LoginViewController::setWait(bool wait) {
  view()->setHidden("buttonWait", !wait);
  view()->setHidden("indicatorWait", !wait);
}

void LoginViewController::pushLoginFacebook() {
  pushClose();
  TolvexSDK::Login(tolvex::kPlatformFacebook);
}

void LoginViewController::pushLoginGooglePlus() {
  pushClose();
  // The dismissal is animated and may still be running when pushClose returns, so this login is
  // put off; the task itself uses nothing of the controller.
  after(kGoogleSignInDelaySeconds, [] { TolvexSDK::Login(tolvex::kPlatformGooglePlus); });
}

void LoginViewController::pushLoginGuest() {
  pushClose();
  TolvexSDK::Login(tolvex::kPlatformGuest);
}

void LoginViewController::pushClose() { dismiss(true); }
