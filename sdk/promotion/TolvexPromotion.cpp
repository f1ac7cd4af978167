#include "promotion/TolvexPromotion.h"

#include <fmt/format.h>

#include "account/TolvexPlatformAPI.h"
#include "promotion/TolvexBannerScreen.h"
#include "runtime/SdkState.h"
#include "runtime/TolvexEvents.h"
#include "runtime/TolvexScreenMaker.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

namespace {

void finishedBanner(const tolvex::OptString& name) {
  tolvex::raiseEvent(&TolvexSDKDelegate::didFinishedBanner, tolvex::textOrEmpty(name));
}

}  // namespace

TolvexPromotion& TolvexPromotion::sharedInstance() {
  static TolvexPromotion* const instance = new TolvexPromotion();  // never destroyed
  return *instance;
}

TolvexPromotion::BannerList& TolvexPromotion::bannerList() { return sharedInstance().bannerList_; }

void TolvexPromotion::setBannerList(BannerList list) { sharedInstance().bannerList_ = std::move(list); }

const std::deque<std::string>& TolvexPromotion::waitingCodes() { return sharedInstance().waitingCodes_; }

void TolvexPromotion::resetForTesting() {
  TolvexPromotion& promotion = sharedInstance();
  promotion.bannerList_.clear();
  promotion.waitingCodes_.clear();
  promotion.sequenceRunning_ = false;
  ++promotion.sequence_;
}

void TolvexPromotion::showBanner(const std::string& code) {
  TolvexLog::pushLog("showBanner - name : %@", code);
  // An empty code asks for nothing: no request, no event, no place in the line.
  if (code.empty()) return;
  TolvexPromotion& promotion = sharedInstance();
  // One sequence at a time, so that each keeps its banners and ends with its own event.
  if (promotion.sequenceRunning_ || !promotion.waitingCodes_.empty()) {
    TolvexLog::pushLog("[showBanner] the banners of \"%@\" come after the sequence under way.", code);
    promotion.waitingCodes_.push_back(code);
    return;
  }
  startSequence(code);
}

void TolvexPromotion::startSequence(const std::string& code) {
  TolvexPromotion& promotion = sharedInstance();
  promotion.sequenceRunning_ = true;
  const std::uint64_t sequence = ++promotion.sequence_;
  TolvexPlatformAPI::requestBanner(code, [sequence](const tolvex::JSON* answer, const std::string& requested) {
    if (sharedInstance().sequence_ != sequence) return;  // of a run the tests reset
    if (!answer) {
      endSequence(requested, true);
      return;
    }
    BannerList& queue = bannerList();
    queue.clear();
    // Anything but an array lists no banners; its elements that are not objects are skipped.
    if (answer->is_array()) {
      for (const tolvex::JSON& element : *answer) {
        if (!element.is_object()) continue;
        auto banner = std::make_shared<TolvexBanner>();
        banner->setData(&element);
        banner->setBannerName(requested);
        if (banner->isSameBannerType()) queue.push_back(std::move(banner));
      }
    }
    if (queue.empty()) {
      endSequence(requested, true);
      return;
    }
    showBannerPopup(queue.front()->bannerType());
  });
}

void TolvexPromotion::endSequence(const std::string& code, bool finished) {
  TolvexPromotion& promotion = sharedInstance();
  promotion.sequenceRunning_ = false;
  // Over before the event: a sequence asked for from inside it comes after those waiting.
  if (finished) finishedBanner(code);
  if (promotion.sequenceRunning_ || promotion.waitingCodes_.empty()) return;
  const std::string next = promotion.waitingCodes_.front();
  promotion.waitingCodes_.pop_front();
  startSequence(next);
}

void TolvexPromotion::showBannerPopup(std::int32_t bannerType) {
  // Skipped banners are taken in turn: no recursion however many there are.
  for (;;) {
    const auto screen = tolvex::ScreenMaker<tolvex::BannerScreen>::make();
    if (screen && bannerType != 0) screen->setBannerType(bannerType);
    BannerList& queue = bannerList();
    if (queue.empty()) {
      if (sharedInstance().sequenceRunning_) endSequence(std::string(), false);
      return;
    }
    const std::shared_ptr<TolvexBanner> head = queue.front();
    const std::string key = fmt::format("banner_{}", tolvex::textOrEmpty(head->bannerID()));
    const auto cached = TolvexUtil::getCacheData(key);
    if (cached && TolvexUtil::textValue(*cached) == TolvexUtil::getCurrentDate()) {
      TolvexLog::pushLog("[%@] banner is not showing for today.", key);
      finishedBanner(head->bannerName());
      if (!queue.empty() && queue.front() == head) queue.erase(queue.begin());
      continue;
    }
    if (screen) {
      screen->setBannerInfo(head);
      screen->setBannerType(head->bannerType());
      screen->setClosedHandler([head] { bannerClosed(head); });
      if (screen->presentOn(tolvex::state().gameRootViewController, false) != tolvex::platform::Presentation::refused) {
        return;
      }
    }
    // A banner that cannot be shown (why is logged) counts as closed: on to the next, or the end.
    TolvexLog::pushLog("[showBannerPopup] the banner %@ of \"%@\" is passed over.", head->bannerID(),
                       head->bannerName());
    queue.erase(queue.begin());
    if (queue.empty()) {
      endSequence(tolvex::textOrEmpty(head->bannerName()), true);
      return;
    }
  }
}

void TolvexPromotion::bannerClosed(const std::shared_ptr<TolvexBanner>& banner) {
  BannerList& queue = bannerList();
  if (queue.empty() || queue.front() != banner) return;
  queue.erase(queue.begin());
  if (queue.empty()) {
    // The last banner has gone from the screen: the game may show the next thing at once.
    endSequence(tolvex::textOrEmpty(banner->bannerName()), true);
    return;
  }
  showBannerPopup(banner->bannerType());
}
