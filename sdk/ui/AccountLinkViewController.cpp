/*
 * Offers Facebook and Google sign-ins for linking a second identity to the current account.
 * Choosing the platform the player is already signed in with shows an alert and leaves the screen
 * open; otherwise the screen closes and LoginForLink starts for the chosen platform.
 */
#include "ui/AccountLinkViewController.h"

#include "runtime/SdkState.h"
#include "tolvex/TolvexSDK.h"
#include "ui/LoginViewController.h"
#include "util/TolvexUtil.h"

std::shared_ptr<AccountLinkViewController> AccountLinkViewController::create() {
  return instantiate<AccountLinkViewController>(kIdentifier);
}

void AccountLinkViewController::handleAction(const tolvex::platform::Action& action) {
  if (action.name == "pushLoginFacebook:") {
    pushLoginFacebook();
  } else if (action.name == "pushLoginGooglePlus:") {
    pushLoginGooglePlus();
  } else if (action.name == "pushClose:") {
    pushClose();
  }
}

void AccountLinkViewController::showSameProviderAlert() {
  // The button only closes the alert; the screen stays.
  TolvexUtil::showAlertController(kSameProviderMessage, kSameProviderButton, view(), nullptr);
}

void AccountLinkViewController::pushLoginFacebook() {
  if (tolvex::state().platformType == tolvex::kPlatformFacebook) {
    showSameProviderAlert();
    return;
  }
  pushClose();
  TolvexSDK::LoginForLink(tolvex::kPlatformFacebook, true);
}

void AccountLinkViewController::pushLoginGooglePlus() {
  if (tolvex::state().platformType == tolvex::kPlatformGooglePlus) {
    showSameProviderAlert();
    return;
  }
  pushClose();
  // Unlike the Facebook path, which logs in right after the dismissal call, this one waits
  // kGoogleSignInDelaySeconds. The callback captures nothing, so it does not touch this controller
  // when it runs.
  after(LoginViewController::kGoogleSignInDelaySeconds,
        [] { TolvexSDK::LoginForLink(tolvex::kPlatformGooglePlus, true); });
}

void AccountLinkViewController::pushClose() { dismiss(true); }
