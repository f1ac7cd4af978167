/*
 * Shows one web banner over the game, as a strip sliding in from the top or bottom edge or as a
 * big panel. Loading the view hides the containers and starts the page in the web view of the
 * banner's layout; the banner is revealed a moment after the load finishes, while a page that
 * fails or takes too long closes the screen instead. isAnimating_ and isShowBanner_ keep the
 * reveal and the close from overlapping, and abandoned_ bars a late reveal. Once the screen has
 * gone, viewDidDisappear runs closed_.
 */
#include "ui/BannerViewController.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "account/TolvexPlatformAPI.h"
#include "runtime/TolvexEvents.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/platform/host.h"
#include "tolvex/platform/web_address.h"
#include "ui/TolvexWebPageController.h"
#include "util/TolvexLog.h"
#include "util/TolvexText.h"
#include "util/TolvexUtil.h"

namespace {

using tolvex::platform::Rect;

constexpr double kRevealDelaySeconds = 0.3;
constexpr const char* kCheckOff = "res.bundle/check_off.png";
constexpr const char* kCheckOn = "res.bundle/check_on.png";
constexpr const char* kShowWebViewCommand = "showwebview:";
constexpr const char* kShowWebViewScheme = "showwebview";

using BannerLayout = TolvexBannerLayout;

// The controls of each layout of the type table, and the edge a strip slides from.
struct Layout {
  BannerLayout layout;
  const char* container;
  const char* webView;
  bool slides;
  bool fromTop;
};
// layoutFor searches this table, and strip dereferences the result without a check, so both strip
// rows must stay.
constexpr std::array<Layout, 4> kLayouts{{{BannerLayout::stripTop, "viewSlideTop", "webSlideTop", true, true},
                                          {BannerLayout::stripBottom, "viewSlideBottom", "webSlideBottom", true, false},
                                          {BannerLayout::bigBasic, "viewBigBasic", "webBigBasic", false, false},
                                          {BannerLayout::bigFull, "viewBigFull", "webBigFull", false, false}}};
constexpr std::array<const char*, 2> kTodayButtons{"buttonTodayBasic", "buttonTodayFull"};
constexpr std::array<const char*, 2> kTodayLabels{"labelTodayBasic", "labelTodayFull"};

const Layout* layoutFor(BannerLayout layout) {
  for (const Layout& entry : kLayouts) {
    if (entry.layout == layout) return &entry;
  }
  return nullptr;
}

// The layout the type table gives a banner type; none for a type outside it.
const Layout* layoutOf(std::int32_t type) { return layoutFor(TolvexBanner::layoutOf(type)); }

const Layout& strip(bool top) { return *layoutFor(top ? BannerLayout::stripTop : BannerLayout::stripBottom); }

// Opens an address in the system browser on the main queue, then logs the line.
void openLater(const std::string& url, const char* logLine) {
  // Posted so that the caller returns first: the navigation decider answers the web view before
  // the browser opens. The address is copied into the task, but logLine is kept as a pointer, so
  // it must be a literal or otherwise outlive the task.
  tolvex::host().runLoop().post([url, logLine] {
    tolvex::host().urls().openURL(url);
    TolvexLog::pushLog(logLine);
  });
}

}  // namespace

std::shared_ptr<BannerViewController> BannerViewController::create() {
  auto controller = instantiate<BannerViewController>(kIdentifier);
  if (controller) controller->view()->setPresentationStyle(tolvex::platform::PresentationStyle::overCurrentContext);
  return controller;
}

void BannerViewController::viewDidLoad() {
  isAnimating_ = false;
  isShowBanner_ = false;
  isTodayOn_ = false;
  // loadWebview finds its web view in the map that initControls fills, so it must come last.
  initControls();
  initAllBanners();
  loadWebview();
}

void BannerViewController::handleAction(const tolvex::platform::Action& action) {
  if (action.name == "pushCloseBanner:") {
    pushCloseBanner();
  } else if (action.name == "pushToday:") {
    pushToday();
  } else if (action.name == "pushTouchBanner:") {
    pushTouchBanner();
  } else if (action.name == "pushClose:") {
    pushClose();
  }
}

void BannerViewController::initControls() {
  // The controller owns the web views through webViews_, and they hold these handlers; a strong
  // pointer here would form a cycle and keep the screen alive. The load handler holds its own web
  // view weakly for the same reason.
  const std::weak_ptr<BannerViewController> weak =
      std::static_pointer_cast<BannerViewController>(shared_from_this());
  for (const Layout& layout : kLayouts) {
    const auto web = TolvexUtil::attachWebView(view(), layout.webView);
    if (!web) continue;
    webViews_[layout.webView] = web;
    web->setCommandSchemes({kShowWebViewScheme});
    web->setNavigationDecider([weak](const tolvex::platform::Navigation& navigation) {
      const auto self = weak.lock();
      return self && self->shouldStartLoadWithRequest(navigation);
    });
    web->setLoadHandlers(
        [weak, web = std::weak_ptr<tolvex::platform::WebView>(web)] {
          const auto self = weak.lock();
          const auto loaded = web.lock();
          if (self && loaded) self->webViewDidFinishLoad(loaded->currentURL());
        },
        [weak](const std::string& error) {
          if (const auto self = weak.lock()) self->didFailLoadWithError(error);
        });
    web->setScrollEnabled(false);
    if (!layout.slides) {
      web->setUserInteractionEnabled(true);
      web->setScrollIndicatorShown(true);
      web->setScrollEnabled(true);
      web->setClearBackground(true);
    }
  }
  const bool showToday = bannerInfo_ && bannerInfo_->showToday();
  const std::string label = TolvexUtil::getLocalString(std::string("TEXT_NOTICE_SHOW_TODAY"));
  for (const char* button : kTodayButtons) {
    view()->setHidden(button, !showToday);
    view()->setImage(button, kCheckOff);
  }
  for (const char* text : kTodayLabels) {
    view()->setHidden(text, !showToday);
    view()->setText(text, label);
  }
}

void BannerViewController::initAllBanners() {
  durationBannerAni_ = 0.5F;
  rectBannerOriginal_ = Rect{};
  for (const Layout& layout : kLayouts) view()->setHidden(layout.container, true);
}

void BannerViewController::loadWebview() {
  const Layout* layout = layoutOf(bannerType_);
  if (!layout || !bannerInfo_) return;
  const std::string url = tolvex::textOrEmpty(bannerInfo_->bannerURL());
  guard_.setLoadedPage(url);
  if (!tolvex::platform::isWebAddress(url)) {
    TolvexLog::pushLog("[loadWebview] the banner page is not a web address : %@", url);
    after(0, [this] {
      if (isPresented()) abandonBanner();
    });
    return;
  }
  if (const auto web = webViews_[layout->webView]) web->load(url);
  // A page that never answers must not leave an invisible screen over the game.
  after(kPageLoadTimeoutSeconds, [this] {
    if (isShowBanner_ || isAnimating_ || abandoned_ || !isPresented()) return;
    TolvexLog::pushLog("[loadWebview] the banner page did not load within %d seconds.",
                       static_cast<int>(kPageLoadTimeoutSeconds));
    abandonBanner();
  });
}

void BannerViewController::webViewDidStartLoad() { TolvexLog::pushLog("webViewDidStartLoad"); }

void BannerViewController::webViewDidFinishLoad(const std::string& url) {
  TolvexLog::pushLog("[webViewDidFinishLoad] reponse : %@", url);
  // Each finished load asks again, including pages loaded later inside the banner; showBanner
  // drops the request when the banner is already up. Type 0 is not revealed.
  after(kRevealDelaySeconds, [this] {
    if (bannerType_ != 0 && isPresented()) showBanner(bannerType_);
  });
}

void BannerViewController::didFailLoadWithError(const std::string& error) {
  tolvex::ui::logLoadFailure(error);
  // Not revealed, as a failed page must not be; and not left over the game either.
  if (!isShowBanner_ && !isAnimating_ && isPresented()) abandonBanner();
}

void BannerViewController::abandonBanner() {
  // exchange sets the flag and returns its old value, so a load failure and the timeout together
  // close the screen once.
  if (std::exchange(abandoned_, true)) return;
  pushClose();
}

void BannerViewController::showBanner(std::int32_t type) {
  TolvexLog::pushLog("showBanner : %d", type);
  // Closing clears isShowBanner_ but sets isAnimating_, so a reveal that arrives during the slide
  // out is turned away as well.
  if (isAnimating_ || isShowBanner_ || abandoned_) return;
  initAllBanners();
  bannerType_ = type;
  if (const Layout* layout = layoutOf(type); layout && layout->slides) {
    showBannerSlide(layout->fromTop);
  } else {
    showBannerWeb(type);
  }
  isAnimating_ = true;
  isShowBanner_ = true;
  // The flag is cleared by time, not by the animation's completion, so the big layouts, which do
  // not animate, pass through it too: a close within the first 0.5 seconds is ignored.
  after(durationBannerAni_, [this] { isAnimating_ = false; });
  const float showTime = bannerInfo_ ? bannerInfo_->showTime() : 0;
  // Counted from the end of the slide: a showTime of 5 closes the banner 5.5 seconds after the
  // reveal, when isAnimating_ is already clear. With 0, or without banner info, no timer is
  // started.
  if (showTime > 0) after(durationBannerAni_ + showTime, [this] { pushCloseBanner(); });
}

void BannerViewController::showBannerSlide(bool top) {
  const Layout& layout = strip(top);
  const tolvex::platform::Size screen = view()->viewSize();
  view()->setHidden(layout.container, false);
  rectBannerOriginal_ = view()->frame(layout.container);
  const double height = rectBannerOriginal_.height;
  const double width = rectBannerOriginal_.width;
  // In from just outside the edge, to rest on it.
  view()->setFrame(layout.container, Rect{0, top ? -height : screen.height, width, height});
  // On a screen 800 high, a strip 100 high moves from y -100 to 0 at the top, or from 800 to 700
  // at the bottom.
  view()->animateFrame(layout.container, Rect{0, top ? 0 : screen.height - height, width, height},
                       durationBannerAni_, nullptr);
  if (const auto web = webViews_[layout.webView]) web->scrollToTop();
}

void BannerViewController::showBannerWeb(std::int32_t type) {
  const Layout* layout = layoutOf(type);
  if (layout && !layout->slides) view()->setHidden(layout->container, false);
}

void BannerViewController::pushCloseBanner() {
  // The close button and the show timer can both ask; the first clears isShowBanner_, and the
  // second returns here.
  if (!isShowBanner_ || isAnimating_) return;
  TolvexLog::pushLog("pushCloseBanner");
  const double screenHeight = view()->viewSize().height;
  isShowBanner_ = false;
  isAnimating_ = true;
  const tolvex::platform::Insets insets =
      TolvexUtil::isCurrentSystem() ? tolvex::host().screens().safeAreaInsets() : tolvex::platform::Insets{};
  TolvexLog::pushLog("[pushCloseBanner] left : %.f, top : %.f, right : %.f, bottom : %.f", insets.left, insets.top,
                     insets.right, insets.bottom);
  after(durationBannerAni_, [this] { isAnimating_ = false; });
  const Rect& original = rectBannerOriginal_;
  if (const Layout* layout = layoutOf(bannerType_); layout && layout->slides) {
    // Out past the edge it came from, and the system bar beyond it.
    const double y = layout->fromTop ? -(100 + insets.top) : screenHeight + insets.bottom;
    // The completion holds the controller strongly, so it stays alive until the slide out ends and
    // pushClose runs.
    const auto self = std::static_pointer_cast<BannerViewController>(shared_from_this());
    // With a top inset of 44 the top strip goes to y -144; with a bottom inset of 34 on a screen
    // 800 high the bottom strip goes to 834.
    view()->animateFrame(layout->container, Rect{0, y, original.width, original.height}, durationBannerAni_,
                         [self] { self->pushClose(); });
  } else {
    initAllBanners();
    pushClose();
  }
  if (isTodayOn_ && bannerInfo_) {
    // The current date is kept under a key per banner, such as banner_7 for ID 7. The tick is read
    // only here, so unticking before the close records nothing.
    const std::string key = fmt::format("banner_{}", tolvex::textOrEmpty(bannerInfo_->bannerID()));
    if (!key.empty()) TolvexUtil::setCacheData(key, TolvexUtil::CacheValue(TolvexUtil::getCurrentDate()));
  }
}

void BannerViewController::pushClose() {
  TolvexLog::pushLog("pushClose");
  dismiss(false);
}

void BannerViewController::viewDidDisappear() {
  // However it went: closed, given up on, or taken away with the screen below it.
  if (const auto closed = std::exchange(closed_, nullptr)) closed();
}

void BannerViewController::pushToday() {
  isTodayOn_ = !isTodayOn_;
  for (const char* button : kTodayButtons) view()->setImage(button, isTodayOn_ ? kCheckOn : kCheckOff);
}

void BannerViewController::pushTouchBanner() {
  if (!bannerInfo_) return;
  // Sent before the link is looked at, so a touch is reported even when the link is then refused;
  // the answer is ignored.
  TolvexPlatformAPI::sendBannerAction(1, bannerInfo_, [](const tolvex::JSON*) {});
  const std::string linkType = tolvex::textOrEmpty(bannerInfo_->linkType());
  const std::string linkURL = tolvex::textOrEmpty(bannerInfo_->linkURL());
  if (linkType == "0") {
    if (!tolvex::platform::isWebAddress(linkURL)) {
      TolvexLog::pushLog("[pushTouchBanner] the web link is not a web address : %@", linkURL);
      return;
    }
    TolvexLog::pushLog("pushTouchBanner - web : %@", linkURL);
    openLater(linkURL, "pushTouchBanner - open web url.");
  } else if (linkType == "1") {
    TolvexLog::pushLog("pushTouchBanner - app : %@", linkURL);
    tolvex::raiseEvent(&TolvexSDKDelegate::didReceivedBannerLink, linkURL);
  }
}

bool BannerViewController::shouldStartLoadWithRequest(const tolvex::platform::Navigation& navigation) {
  std::string request = tolvex::lowerCased(navigation.url);
  TolvexLog::pushLog("[shouldStartLoadWithRequest] requestString : %@", request);
  if (!request.starts_with(kShowWebViewCommand)) {
    if (!guard_.mayLoad(navigation)) return false;
    webViewDidStartLoad();
    return true;
  }
  // A command is obeyed only from the loaded banner page, and it is never loaded as a page itself:
  // from here on every path returns false.
  if (!guard_.isFromLoadedPage(navigation)) return false;
  const std::string command = kShowWebViewCommand;
  // Removes each occurrence of the command, searching on from the same position because the erase
  // moved the rest there: showwebview:abc becomes abc.
  for (std::size_t at = request.find(command); at != std::string::npos; at = request.find(command, at)) {
    request.erase(at, command.size());
  }
  TolvexLog::pushLog("showWebView - url : %@", request);
  // The address is tested first, and the short circuit means takeTouch is not called for one that
  // fails.
  if (tolvex::platform::isWebAddress(request) && guard_.takeTouch(navigation)) {
    openLater(request, "showWebView - open web url.");
  }
  return false;
}
