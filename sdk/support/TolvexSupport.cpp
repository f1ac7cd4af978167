#include "support/TolvexSupport.h"

#include "runtime/SdkState.h"
#include "runtime/TolvexEvents.h"
#include "support/TolvexSupportScreens.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

namespace {

// False when the screen cannot be made or shown (why is logged).
template <typename Screen>
bool presentOnGameRoot() {
  const auto screen = tolvex::ScreenMaker<Screen>::make();
  return screen && screen->presentOn(tolvex::state().gameRootViewController, true) != tolvex::platform::Presentation::refused;
}

}  // namespace

TolvexSupport& TolvexSupport::sharedInstance() {
  static TolvexSupport* const instance = new TolvexSupport();  // never destroyed
  return *instance;
}

void TolvexSupport::showAgreementView() {
  const auto stored = TolvexUtil::getCacheData(tolvex::kAgreeTermsKey);
  const bool firstTime = !(stored && TolvexUtil::integerValue(*stored) == 1);
  sharedInstance().setIsFirstTime(firstTime);
  if (!firstTime) {
    tolvex::raiseEvent(&TolvexSDKDelegate::didAgreedTerms);
    return;
  }
  // No agreement is made up for the player: the game hears nothing, and is told why.
  if (!presentOnGameRoot<tolvex::AgreementScreen>()) {
    TolvexLog::pushWarning("[showAgreementView] the terms are not shown: the player has not agreed, and no didAgreedTerms follows.");
  }
}

void TolvexSupport::showSupportView() { presentOnGameRoot<tolvex::SupportScreen>(); }
