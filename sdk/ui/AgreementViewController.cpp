/*
 * Runs the terms screen from three ticks to the event the game waits for. Loading fills the texts
 * of both control sets and picks the set for the orientation; each tap changes a tick and redraws
 * both sets, so turning the device keeps the choice. Agreeing stores the answer and dismisses, and
 * only the disappearance raises didAgreedTerms, or asks for the terms again if agreed_ is still
 * false. That flag is what tells an answered screen from one that was taken away.
 */
#include "ui/AgreementViewController.h"

#include <array>

#include <fmt/format.h>

#include "runtime/SdkState.h"
#include "runtime/TolvexEvents.h"
#include "runtime/TolvexRuntime.h"
#include "support/TolvexSupport.h"
#include "tolvex/TolvexDevice.h"
#include "tolvex/platform/host.h"
#include "ui/CommonWebViewController.h"
#include "util/TolvexDeviceRecord.h"
#include "util/TolvexLog.h"
#include "util/TolvexURL.h"
#include "util/TolvexUtil.h"

namespace {

using tolvex::platform::DeviceOrientation;

constexpr const char* kCheckOff = "res.bundle/check_off.png";
constexpr const char* kCheckOn = "res.bundle/check_on.png";
// Suffixes of the portrait and landscape controls: labelTitle becomes labelTitleV and labelTitleH.
constexpr std::array<const char*, 2> kSets{"V", "H"};

struct LabelText {
  const char* label;
  const char* key;
};
constexpr std::array<LabelText, 6> kLabels{{{"labelTitle", "TEXT_AGREEMENT_TITLE"},
                                            {"labelText1", "TEXT_AGREEMENT_TEXT1"},
                                            {"labelText2", "TEXT_AGREEMENT_TEXT2"},
                                            {"labelText3", "TEXT_AGREEMENT_TEXT3"},
                                            {"labelSelectAll", "TEXT_SELECT_ALL"},
                                            {"labelAgreeAll", "TEXT_AGREE"}}};

std::string inSet(const char* control, const char* set) { return fmt::format("{}{}", control, set); }

}  // namespace

std::shared_ptr<AgreementViewController> AgreementViewController::create() {
  auto controller = instantiate<AgreementViewController>(kIdentifier);
  if (controller) controller->view()->setPresentationStyle(tolvex::platform::PresentationStyle::overCurrentContext);
  return controller;
}

std::string AgreementViewController::termsPageURL(int termsType) {
  const auto device = tolvex::currentDevice();
  // Encoded, unlike the raw insertion a hostile key or locale would turn into other parameters.
  return fmt::format("{}/Service/CSCenter/Type5/View5.aspx?pGameIdx={}&pLanguage={}&pTermsType={}",
                     tolvex::platformBaseURL(), tolvex::percentEncode(tolvex::textOrEmpty(tolvex::state().gameKey)),
                     tolvex::percentEncode(tolvex::textOrEmpty(device->locale())), termsType);
}

// initControls clears the ticks and starts on the portrait set, so updateOrientation must follow
// it to show the right one; the observer comes last, when the controls are in place.
void AgreementViewController::viewDidLoad() {
  initControls();
  updateControls();
  updateOrientation();
  observeOrientation([this] { deviceOrientationDidChange(); });
}

void AgreementViewController::handleAction(const tolvex::platform::Action& action) {
  if (action.name == "pushCheck1:") {
    pushCheck(1);
  } else if (action.name == "pushCheck2:") {
    pushCheck(2);
  } else if (action.name == "pushCheck3:") {
    pushCheck(3);
  } else if (action.name == "pushSelectAll:") {
    pushSelectAll();
  } else if (action.name == "pushText1:") {
    pushText(1);
  } else if (action.name == "pushText2:") {
    pushText(2);
  } else if (action.name == "pushAgree:") {
    pushAgree();
  }
}

void AgreementViewController::deviceOrientationDidChange() {
  updateOrientation();
  updateControls();
}

void AgreementViewController::initControls() {
  isChecked1_ = isChecked2_ = isChecked3_ = isAgreedAll_ = false;
  for (const char* set : kSets) {
    for (const LabelText& label : kLabels) {
      view()->setText(inSet(label.label, set), TolvexUtil::getLocalString(std::string(label.key)));
    }
  }
  view()->setHidden("viewVertical", false);
  view()->setHidden("viewHorizontal", true);
}

void AgreementViewController::updateOrientation() {
  const auto& screens = tolvex::host().screens();
  const auto device = static_cast<int>(screens.deviceOrientation());
  const auto interface = static_cast<int>(screens.interfaceOrientation());
  TolvexLog::pushLog("[updateOrientation]] - orientation : %d, orientationInterface : %d", device, interface);
  // A device lying flat has no upright direction, so the interface's orientation decides: face up
  // with the interface at 3 shows the landscape set. Otherwise the device's own value counts, and
  // whatever is not 3 or 4 gives portrait.
  const bool flat = device == static_cast<int>(DeviceOrientation::faceUp) ||
                    device == static_cast<int>(DeviceOrientation::faceDown);
  const int used = flat ? interface : device;
  const bool landscape = used == 3 || used == 4;
  view()->setHidden("viewHorizontal", !landscape);
  view()->setHidden("viewVertical", landscape);
}

void AgreementViewController::updateControls() {
  const std::array<bool, 3> checks{isChecked1_, isChecked2_, isChecked3_};
  // The third item, night push, is optional: ticks 1 and 2 alone enable the agree button, while 1
  // and 3 leave it disabled.
  isAgreedAll_ = isChecked1_ && isChecked2_;
  for (const char* set : kSets) {
    for (std::size_t item = 0; item < checks.size(); ++item) {
      view()->setImage(fmt::format("buttonCheck{}{}", item + 1, set), checks[item] ? kCheckOn : kCheckOff);
    }
    view()->setEnabled(inSet("buttonAgreeAll", set), isAgreedAll_);
  }
}

// Returns a reference so that pushCheck can flip the tick in place. Numbers other than 1 and 2
// yield the third tick; handleAction passes only 1 to 3.
bool& AgreementViewController::checkOf(int item) {
  if (item == 1) return isChecked1_;
  if (item == 2) return isChecked2_;
  return isChecked3_;
}

void AgreementViewController::pushCheck(int item) {
  bool& checked = checkOf(item);
  checked = !checked;
  updateControls();
}

void AgreementViewController::pushSelectAll() {
  // Ticks night push too, so agreeing after this also consents to night-time messages.
  isChecked1_ = isChecked2_ = isChecked3_ = isAgreedAll_ = true;
  updateControls();
}

void AgreementViewController::pushText(int item) {
  // Item 1 is the terms of service (kind 1), item 2 the privacy policy (kind 3).
  const auto page = CommonWebViewController::create();
  if (!page) return;
  page->setWebviewURL(termsPageURL(item == 1 ? 1 : 3));
  page->presentOn(view(), true);
}

void AgreementViewController::pushAgree() {
  // The button is disabled meanwhile; an action that arrives anyway changes nothing.
  if (!isAgreedAll_) return;
  // A second tap while the screen is closing must not store the answer or dismiss again.
  if (agreed_) return;
  TolvexLog::pushLog("pushAgree - isAgreedNightPush : %d", isChecked3_ ? 1 : 0);
  // Stored as the text "1", which showAgreementView and viewDidAppear read back as the integer 1,
  // so later requests skip the screen.
  TolvexUtil::setCacheData(tolvex::kAgreeTermsKey, TolvexUtil::CacheValue(std::string("1")));
  // Kept before the event: a login made from it sends the choice.
  TolvexSupport::sharedInstance().setIsAgreedNightPush(isChecked3_);
  // Set before dismiss, since viewDidDisappear would otherwise ask for the terms again.
  agreed_ = true;
  dismiss(true);
}

void AgreementViewController::viewDidAppear() {
  // Asked for again while the terms were up: answered once the player has agreed there.
  const auto stored = TolvexUtil::getCacheData(tolvex::kAgreeTermsKey);
  if (agreed_ || !stored || TolvexUtil::integerValue(*stored) != 1) return;
  TolvexLog::pushLog("[AgreementViewController] the terms were agreed meanwhile.");
  agreed_ = true;
  dismiss(false);
}

void AgreementViewController::viewDidDisappear() {
  if (agreed_) {
    tolvex::raiseEvent(&TolvexSDKDelegate::didAgreedTerms);
    return;
  }
  // Taken away unanswered, with the screen below it: the player has not
  // agreed, and the game still waits for the answer.
  TolvexLog::pushLog("[AgreementViewController] the terms went unanswered; they are asked again.");
  // This goes back through the stored answer: had the agreement been recorded in the meantime,
  // didAgreedTerms would be raised at once instead of a new screen being shown.
  TolvexSupport::showAgreementView();
}
