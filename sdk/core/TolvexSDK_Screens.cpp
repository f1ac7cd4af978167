#include "account/TolvexManager.h"
#include "core/TolvexScreenClasses.h"
#include "promotion/TolvexBannerScreen.h"
#include "runtime/SdkState.h"
#include "tolvex/TolvexSDK.h"
#include "ui/BannerTestViewController.h"
#include "ui/BannerViewController.h"
#include "util/TolvexLog.h"

namespace tolvex {

void registerScreenClasses() {
  BannerScreen::setMaker([]() -> std::shared_ptr<BannerScreen> { return BannerViewController::create(); });
}

}  // namespace tolvex

void TolvexSDK::ShowBanner(const std::string& bannerName) {
  TolvexLog::pushLog("ShowBanner - name : %@", bannerName);
  TolvexManager::showBanner(bannerName);
}

void TolvexSDK::ShowBannerTestPopup() {
  TolvexLog::pushLog("ShowBannerTestPopup");
  if (const auto screen = BannerTestViewController::create()) screen->presentOn(tolvex::state().gameRootViewController, true);
}
