/*
 * Presents the terms and support screens over the game's root screen. showAgreementView reads the
 * cached agreement first and, when it is there, raises didAgreedTerms without a screen. When no
 * screen can be made, the failure is logged and no event is raised here.
 */
#include "support/TolvexSupport.h"

#include "runtime/SdkState.h"
#include "runtime/TolvexEvents.h"
#include "support/TolvexSupportScreens.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

namespace {

template <typename Screen>
void presentOnGameRoot(const char* operation) {
  const auto screen = tolvex::ScreenMaker<Screen>::make();
  if (!screen) {
    TolvexLog::pushLog("[%@] the screen could not be made.", operation);
    return;
  }
  screen->presentOn(tolvex::state().gameRootViewController, true);
}

}  // namespace

TolvexSupport& TolvexSupport::sharedInstance() {
  static TolvexSupport* const instance = new TolvexSupport();  // never destroyed
  return *instance;
}

void TolvexSupport::showAgreementView() {
  const auto stored = TolvexUtil::getCacheData(tolvex::kAgreeTermsKey);
  // Only a stored value of 1 counts as agreement; a missing entry or another number, such as 0,
  // shows the screen again.
  const bool firstTime = !(stored && TolvexUtil::integerValue(*stored) == 1);
  sharedInstance().setIsFirstTime(firstTime);
  if (firstTime) {
    presentOnGameRoot<tolvex::AgreementScreen>("showAgreementView");
  } else {
    tolvex::raiseEvent(&TolvexSDKDelegate::didAgreedTerms);
  }
}

void TolvexSupport::showSupportView() { presentOnGameRoot<tolvex::SupportScreen>("showSupportView"); }
