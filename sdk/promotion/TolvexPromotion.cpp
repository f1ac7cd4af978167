/*
 * Runs a banner sequence from one shared queue. showBanner requests the banners of a code, refills
 * the queue with those that fit the current orientation and passes on to showBannerPopup. That
 * drops heads marked as not to be shown today, raising a finished event for each, and presents the
 * first one left. A presented banner stays at the head of the queue.
 */
#include "promotion/TolvexPromotion.h"

#include <fmt/format.h>

#include "account/TolvexPlatformAPI.h"
#include "promotion/TolvexBannerScreen.h"
#include "runtime/SdkState.h"
#include "runtime/TolvexScreenMaker.h"
#include "runtime/TolvexEvents.h"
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

void TolvexPromotion::showBanner(const std::string& code) {
  TolvexLog::pushLog("showBanner - name : %@", code);
  TolvexPlatformAPI::requestBanner(code, [](const tolvex::JSON* answer, const std::string& requested) {
    if (!answer) {
      // A missing answer ends the sequence and leaves the queue as it was; an answer that lists
      // nothing clears it first.
      finishedBanner(requested);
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
      finishedBanner(requested);
      return;
    }
    showBannerPopup(queue.front()->bannerType());
  });
}

void TolvexPromotion::showBannerPopup(std::int32_t bannerType) {
  // Skipped banners are taken in turn: no recursion however many there are.
  for (;;) {
    const auto screen = tolvex::ScreenMaker<tolvex::BannerScreen>::make();
    if (screen && bannerType != 0) screen->setBannerType(bannerType);
    BannerList& queue = bannerList();
    if (queue.empty()) return;
    // A shared copy keeps the banner alive while the event below runs code that may change the
    // queue.
    const std::shared_ptr<TolvexBanner> head = queue.front();
    const std::string key = fmt::format("banner_{}", tolvex::textOrEmpty(head->bannerID()));
    const auto cached = TolvexUtil::getCacheData(key);
    // The cache holds the date of the day to skip under the banner's own key, for example
    // "banner_12" for id "12". An entry from another day no longer matches, so the banner shows
    // again.
    if (cached && TolvexUtil::textValue(*cached) == TolvexUtil::getCurrentDate()) {
      TolvexLog::pushLog("[%@] banner is not showing for today.", key);
      finishedBanner(head->bannerName());
      // The event's receiver may have started a new sequence: take only this head.
      if (!queue.empty() && queue.front() == head) queue.erase(queue.begin());
      continue;
    }
    if (!screen) return;
    screen->setBannerInfo(head);
    // Set again from the head, since after a skip the bannerType argument still belongs to an
    // earlier banner.
    screen->setBannerType(head->bannerType());
    screen->presentOn(tolvex::state().gameRootViewController, false);
    return;
  }
}
