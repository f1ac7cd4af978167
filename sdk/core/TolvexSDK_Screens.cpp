/*
 * Makes and presents the SDK's own screens on the game's current root screen.
 * registerScreenClasses gives lower-level features a way to create the banner, agreement and
 * support screens without knowing their concrete classes. Login, logo and banner test screens are
 * created here directly, while banners, support and terms go through TolvexManager.
 */
#include "account/TolvexManager.h"
#include "core/TolvexScreenClasses.h"
#include "promotion/TolvexBannerScreen.h"
#include "runtime/SdkState.h"
#include "runtime/TolvexScreenMaker.h"
#include "tolvex/TolvexSDK.h"
#include "runtime/TolvexEvents.h"
#include "support/TolvexSupportScreens.h"
#include "ui/AgreementViewController.h"
#include "ui/BannerTestViewController.h"
#include "ui/BannerViewController.h"
#include "ui/LoginViewController.h"
#include "ui/LogoViewController.h"
#include "ui/SupportViewController.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

namespace tolvex {

// The lambdas spell out their return type so that each concrete screen is handed over as a pointer
// to its interface.
void registerScreenClasses() {
  ScreenMaker<BannerScreen>::set([]() -> std::shared_ptr<BannerScreen> { return BannerViewController::create(); });
  ScreenMaker<AgreementScreen>::set(
      []() -> std::shared_ptr<AgreementScreen> { return AgreementViewController::create(); });
  ScreenMaker<SupportScreen>::set([]() -> std::shared_ptr<SupportScreen> { return SupportViewController::create(); });
}

}  // namespace tolvex

void TolvexSDK::ShowBanner(const std::string& bannerName) {
  TolvexLog::pushLog("ShowBanner - name : %@", bannerName);
  TolvexManager::showBanner(bannerName);
}

void TolvexSDK::ShowBannerTestPopup() {
  TolvexLog::pushLog("ShowBannerTestPopup");
  // When no screen can be made, nothing is presented and no event is raised.
  if (const auto screen = BannerTestViewController::create()) screen->presentOn(tolvex::state().gameRootViewController, true);
}

void TolvexSDK::ShowLoginPopup() {
  if (const auto screen = LoginViewController::create()) screen->presentOn(tolvex::state().gameRootViewController, true);
}

void TolvexSDK::ShowLogoPopup(bool fixedRotation) {
  // Every Linux desktop counts as a current system; see TolvexUtil::isCurrentSystem.
  if (!TolvexUtil::isCurrentSystem()) {
    tolvex::raiseEvent(&TolvexSDKDelegate::didFinishedShowLogo);
    return;
  }
  const auto screen = LogoViewController::create();
  // Set before presentOn, so the screen already has the setting when it appears.
  if (screen) screen->setFixedRotation(fixedRotation);
  // The null check comes first, so presentOn is called only on a screen that exists. Both a
  // missing and a refused screen end in the finished event.
  if (!screen || screen->presentOn(tolvex::state().gameRootViewController, false) == tolvex::platform::Presentation::refused) {
    // Without its screen (why is logged) the game would wait for the event for good.
    TolvexLog::pushLog("[ShowLogoPopup] the logo is not shown; it has finished.");
    tolvex::raiseEvent(&TolvexSDKDelegate::didFinishedShowLogo);
  }
}

void TolvexSDK::ShowSupportView() { TolvexManager::showSupportView(); }

void TolvexSDK::ShowAgreementView() { TolvexManager::showAgreementView(); }
