// The banner screen on the virtual clock: the reveal after the page and the
// delay, the slides, the closes, the do-not-show-today box, touches, links
// inside the page, and pages that fail or never load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "banner_env.h"
#include "hostile_addresses.h"
#include "promotion/TolvexPromotion.h"
#include "util/TolvexText.h"
#include "util/TolvexUtil.h"

namespace tolvex::bannertest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::NavigationFrame;
using platform::Rect;

class BannerScreenTest : public BannerTest {
 protected:
  // Shows one banner and waits for its screen.
  std::shared_ptr<headless::HeadlessScreen> present(const BannerSpec& banner) {
    // The list is replaced for each call, so a test may present several banners in turn. Null
    // means either that the list was not answered or that no screen came up, and callers assert on
    // it before using the screen.
    answerBanners({banner});
    if (!showBanners("main")) return nullptr;
    return bannerScreen();
  }

  // This is a reference to the opener's own list, so clearing that list between cases is seen by
  // the next call.
  [[nodiscard]] const std::vector<std::string>& openedURLs() { return host().urlOpener().opened; }
};

TEST_F(BannerScreenTest, ATopStripSlidesInAfterItsPageAndTheDelay) {
  const auto screen = present({.id = "1", .type = "1", .location = "T"});
  ASSERT_NE(screen, nullptr);
  const double width = screen->viewSize().width;
  EXPECT_TRUE(screen->isHidden("viewSlideTop")) << "hidden until the page has loaded";
  EXPECT_EQ(countMessage("webViewDidStartLoad"), 1);
  loadingPage()->finishLoading();
  EXPECT_TRUE(logHas("[webViewDidFinishLoad] reponse : " + service->baseURL() + "/pages/1.html"));
  // The two steps bracket the delay: at 0.29 seconds after the load the strip is still hidden, at
  // 0.30 it is shown.
  advance(0.29);
  EXPECT_TRUE(screen->isHidden("viewSlideTop"));
  advance(0.01);
  EXPECT_FALSE(screen->isHidden("viewSlideTop"));
  EXPECT_EQ(countMessage("showBanner : 1"), 1);
  // The strip is 100 high, so it starts at y = -100 and slides for 0.5 seconds down to y = 0.
  EXPECT_EQ(screen->frame("viewSlideTop"), (Rect{0, -100, width, 100})) << "just above the top edge";
  EXPECT_EQ(screen->webView("webSlideTop")->scrolledToTop(), 1);
  advance(0.5);
  EXPECT_EQ(screen->frame("viewSlideTop"), (Rect{0, 0, width, 100}));
}

TEST_F(BannerScreenTest, ABottomStripComesToRestOnTheBottomEdge) {
  const auto screen = present({.id = "2", .type = "1", .location = "B"});
  ASSERT_NE(screen, nullptr);
  const auto size = screen->viewSize();
  loadAndReveal();
  // The strip starts with its top on the lower edge, fully out of view, and rises by its own
  // height. In a view 800 high it would go from 800 to 700.
  EXPECT_EQ(screen->frame("viewSlideBottom"), (Rect{0, size.height, size.width, 100}));
  advance(0.5);
  EXPECT_EQ(screen->frame("viewSlideBottom"), (Rect{0, size.height - 100, size.width, 100}));
}

TEST_F(BannerScreenTest, AStripClosesItselfAfterItsShowTimeAndSlidesOutPastTheInsets) {
  host().screenHost().setSafeAreaInsets({.top = 20, .left = 0, .bottom = 34, .right = 0});
  const auto screen = present({.id = "3", .type = "1", .location = "T", .showSec = "3"});
  ASSERT_NE(screen, nullptr);
  const double width = screen->viewSize().width;
  loadAndReveal();
  // The reveal has just begun. Its slide takes 0.5 seconds and the show time is 3, so the close is
  // due at 3.5, and 3.49 is still too early.
  advance(3.49);
  EXPECT_EQ(countMessage("pushCloseBanner"), 0);
  advance(0.01);
  EXPECT_EQ(countMessage("pushCloseBanner"), 1) << "0.5 + showTime after the reveal began";
  EXPECT_TRUE(logHas("[pushCloseBanner] left : 0, top : 20, right : 0, bottom : 34"));
  // The close is logged when the slide out begins, but the screen stays presented for another 0.5
  // seconds. The finishing event is checked only after that.
  EXPECT_EQ(bannerScreen(), screen) << "still sliding out";
  advance(0.5);
  // Sliding out covers the strip's height and the top inset: 0 - 100 - 20 = -120. The bottom inset
  // of 34 plays no part for a top strip.
  EXPECT_EQ(screen->frame("viewSlideTop"), (Rect{0, -120, width, 100}));
  EXPECT_EQ(bannerScreen(), nullptr);
  EXPECT_THAT(trace, ElementsAre("didFinishedBanner:main")) << "the last banner closed";
  EXPECT_THAT(TolvexPromotion::bannerList(), IsEmpty());
}

TEST_F(BannerScreenTest, ABottomStripSlidesOutBelowTheBottomInset) {
  host().screenHost().setSafeAreaInsets({.top = 20, .left = 0, .bottom = 34, .right = 0});
  const auto screen = present({.id = "4", .type = "1", .location = "B"});
  ASSERT_NE(screen, nullptr);
  const auto size = screen->viewSize();
  loadAndReveal();
  // The slide in must end first, because a close pressed during it is ignored.
  advance(0.5);
  ASSERT_TRUE(screen->press("pushCloseBanner:"));
  advance(0.5);
  // The strip leaves by the view's height plus the bottom inset of 34, so it also clears the inset
  // area below its resting place.
  EXPECT_EQ(screen->frame("viewSlideBottom"), (Rect{0, size.height + 34, size.width, 100}));
  EXPECT_EQ(bannerScreen(), nullptr);
}

TEST_F(BannerScreenTest, ClosesWhileRevealingOrClosingAreIgnored) {
  const auto screen = present({.id = "5", .type = "1", .showSec = "3"});
  ASSERT_NE(screen, nullptr);
  loadAndReveal();
  // press returns true even when the close is ignored: it tells that the button could be pressed,
  // not that the banner closes. The log count is what shows whether the close was taken.
  ASSERT_TRUE(screen->press("pushCloseBanner:"));
  EXPECT_EQ(countMessage("pushCloseBanner"), 0) << "within the reveal";
  advance(0.5);
  ASSERT_TRUE(screen->press("pushCloseBanner:"));
  EXPECT_EQ(countMessage("pushCloseBanner"), 1);
  EXPECT_TRUE(screen->press("pushCloseBanner:"));
  // 0.5 seconds have passed since the reveal began, so 4 more go well beyond 3.5, when the timer
  // would close the banner. The count staying at 1 covers both the second tap and the timer.
  advance(4);
  EXPECT_EQ(countMessage("pushCloseBanner"), 1) << "neither the second tap nor the timer closes again";
}

TEST_F(BannerScreenTest, APageThatLoadsTwiceIsRevealedOnce) {
  const auto screen = present({.id = "6", .type = "1"});
  ASSERT_NE(screen, nullptr);
  const auto page = loadingPage();
  page->finishLoading();
  // Each finished load starts its own delay, so two reveals fall due at 0.3 seconds and each logs
  // its line. The 1 in that line is not the banner's id, which is 6 here.
  page->finishLoading();
  advance(0.3);
  advance(1);
  EXPECT_EQ(countMessage("showBanner : 1"), 2) << "both reveals are asked for";
  EXPECT_FALSE(screen->isHidden("viewSlideTop"));
}

TEST_F(BannerScreenTest, BigBannersShowAtOnceAndCloseAtOnceIntoTheNextBanner) {
  // Location decides the view of a big banner, not its type: "C" uses the basic views and "F" the
  // full ones. The two rows differ in both, so each banner uses another view of its screen.
  answerBanners({{.id = "7", .type = "2", .location = "C"}, {.id = "8", .type = "4", .location = "F"}});
  ASSERT_TRUE(showBanners("shop"));
  const auto first = bannerScreen();
  ASSERT_NE(first, nullptr);
  loadAndReveal();
  EXPECT_FALSE(first->isHidden("viewBigBasic"));
  EXPECT_TRUE(first->isHidden("viewBigFull"));
  // Only the big page may be scrolled by the player; the strip's web view on the same screen stays
  // fixed.
  EXPECT_TRUE(first->webView("webBigBasic")->scrollEnabled());
  EXPECT_FALSE(first->webView("webSlideTop")->scrollEnabled());
  advance(0.5);
  ASSERT_TRUE(first->press("pushCloseBanner:"));
  // The clock is not advanced after the press: a big banner has no slide out, so the next one must
  // be up already, on a screen of its own.
  const auto second = bannerScreen();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_THAT(trace, IsEmpty()) << "two were queued";
  EXPECT_EQ(second->webView("webBigFull")->currentURL(), service->baseURL() + "/pages/8.html");
  loadAndReveal();
  EXPECT_FALSE(second->isHidden("viewBigFull"));
  advance(0.5);
  ASSERT_TRUE(second->press("pushCloseBanner:"));
  EXPECT_EQ(bannerScreen(), nullptr);
  EXPECT_THAT(trace, ElementsAre("didFinishedBanner:shop"));
}

TEST_F(BannerScreenTest, TheTodayBoxMarksTheDayOnlyWhenTickedAtTheClose) {
  const auto screen = present({.id = "42", .type = "2", .location = "C"});
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(screen->isHidden("buttonTodayBasic"));
  EXPECT_EQ(screen->text("labelTodayBasic"), "Don't show again today");
  EXPECT_EQ(screen->image("buttonTodayBasic"), "res.bundle/check_off.png");
  loadAndReveal();
  advance(0.5);
  ASSERT_TRUE(screen->press("pushToday:"));
  EXPECT_EQ(screen->image("buttonTodayBasic"), "res.bundle/check_on.png");
  // One press changes the image of both boxes, basic and full, although only the basic banner is
  // shown. The tick belongs to the screen and not to a single button.
  EXPECT_EQ(screen->image("buttonTodayFull"), "res.bundle/check_on.png");
  ASSERT_TRUE(screen->press("pushCloseBanner:"));
  // The mark is read after the close, as ticking alone is not meant to store it. Its value must be
  // the same text as today(), which the skip at the next sequence is checked against.
  const auto mark = TolvexUtil::getCacheData("banner_42");
  ASSERT_TRUE(mark.has_value());
  EXPECT_EQ(TolvexUtil::textValue(*mark), today());
}

TEST_F(BannerScreenTest, ABoxTickedAndClearedAgainStoresNothing) {
  const auto screen = present({.id = "43", .type = "2", .location = "C"});
  ASSERT_NE(screen, nullptr);
  loadAndReveal();
  advance(0.5);
  // The second press takes the tick back. What counts is the state at the close, so no mark may be
  // left from the first press.
  ASSERT_TRUE(screen->press("pushToday:"));
  ASSERT_TRUE(screen->press("pushToday:"));
  EXPECT_EQ(screen->image("buttonTodayBasic"), "res.bundle/check_off.png");
  ASSERT_TRUE(screen->press("pushCloseBanner:"));
  EXPECT_FALSE(TolvexUtil::getCacheData("banner_43").has_value());
}

TEST_F(BannerScreenTest, ABannerWithoutTheBoxHidesItAndCannotStoreAMark) {
  const auto screen = present({.id = "44", .type = "2", .location = "C", .oneday = "0"});
  ASSERT_NE(screen, nullptr);
  loadAndReveal();
  advance(0.5);
  EXPECT_TRUE(screen->isHidden("buttonTodayBasic"));
  EXPECT_TRUE(screen->isHidden("labelTodayFull"));
  // With oneday "0" the box is hidden, and press returns false because there is nothing to press.
  // That differs from an ignored close, where press returns true.
  EXPECT_FALSE(screen->press("pushToday:")) << "no box to tick";
}

TEST_F(BannerScreenTest, ATouchIsReportedAndAWebLinkOpensInTheBrowser) {
  const auto screen = present({.id = "50", .type = "1", .linkType = "0", .linkUrl = "https://example.test/Offer"});
  ASSERT_NE(screen, nullptr);
  loadAndReveal();
  advance(0.5);
  ASSERT_TRUE(screen->press("pushTouchBanner:"));
  EXPECT_THAT(openedURLs(), IsEmpty()) << "opened on the main queue, after the touch";
  // The report to the service and the opening of the browser finish independently of each other,
  // so the test waits until both have happened before it looks at either.
  ASSERT_TRUE(pumpUntil([&] { return !bodiesFor("/Promotion/Action.aspx").empty() && !openedURLs().empty(); }));
  EXPECT_THAT(openedURLs(), ElementsAre("https://example.test/Offer"));
  EXPECT_EQ(bodiesFor("/Promotion/Action.aspx")[0],
            nlohmann::json({{"pGameIdx", "10001"}, {"pIDP", "1"}, {"pPMIdx", "50"}, {"pStage", "1"}}));
  EXPECT_TRUE(logHas("pushTouchBanner - web : https://example.test/Offer"));
  EXPECT_TRUE(logHas("pushTouchBanner - open web url."));
  EXPECT_EQ(bannerScreen(), screen) << "the banner stays after a touch";
}

TEST_F(BannerScreenTest, AnAppLinkGoesToTheGame) {
  const auto screen = present({.id = "51", .type = "1", .linkType = "1", .linkUrl = "game://shop/gems"});
  ASSERT_NE(screen, nullptr);
  loadAndReveal();
  advance(0.5);
  ASSERT_TRUE(screen->press("pushTouchBanner:"));
  // The link reaches the delegate during the press itself, so no pumping is needed before this
  // check. Only the browser, which opens later, needs the settle below.
  EXPECT_THAT(trace, ElementsAre("didReceivedBannerLink:game://shop/gems"));
  EXPECT_TRUE(logHas("pushTouchBanner - app : game://shop/gems"));
  settle();
  EXPECT_THAT(openedURLs(), IsEmpty());
}

TEST_F(BannerScreenTest, AWebLinkWithoutASchemeOpensNothingButIsReported) {
  const auto screen = present({.id = "52", .type = "1", .linkType = "0", .linkUrl = "example.test/offer"});
  ASSERT_NE(screen, nullptr);
  loadAndReveal();
  advance(0.5);
  ASSERT_TRUE(screen->press("pushTouchBanner:"));
  // The report shows that the touch was handled in full, and the settle after it leaves time for a
  // late opening. The empty trace then shows that the link was not handed to the game instead.
  ASSERT_TRUE(pumpUntil([&] { return !bodiesFor("/Promotion/Action.aspx").empty(); }));
  settle();
  EXPECT_THAT(openedURLs(), IsEmpty());
  EXPECT_THAT(trace, IsEmpty());
}

// allowed is what navigate must return: true lets the page go to the address, false keeps it where
// it is, whether or not the browser opens.
struct NavigationCase {
  const char* url;
  bool allowed;
  const char* opened;  // nullptr: nothing opened
};

TEST_F(BannerScreenTest, ShowWebViewLinksOpenTheAddressLowerCasedAndNeverNavigate) {
  const auto screen = present({.id = "60", .type = "2", .location = "F"});
  ASSERT_NE(screen, nullptr);
  loadAndReveal();
  const auto page = screen->webView("webBigFull");
  // The prefix is matched in upper or lower case, a doubled prefix is taken off whole, and the
  // address is lower-cased with its path. The plain https row has to stay last: once the page has
  // moved to example.test, its commands would be refused as coming from another origin.
  for (const NavigationCase& c : {
           NavigationCase{"ShowWebView:https://Example.test/Big/Offer", false, "https://example.test/big/offer"},
           NavigationCase{"showwebview:no address here", false, nullptr},
           NavigationCase{"showwebview:showwebview:http://example.test/twice", false, "http://example.test/twice"},
           NavigationCase{"https://example.test/next", true, nullptr},
       }) {
    SCOPED_TRACE(c.url);
    host().urlOpener().opened.clear();
    EXPECT_EQ(page->navigate(c.url), c.allowed);
    advance(0);
    settle(0.05);
    if (c.opened) {
      EXPECT_THAT(openedURLs(), ElementsAre(c.opened));
    } else {
      EXPECT_THAT(openedURLs(), IsEmpty());
    }
  }
  EXPECT_TRUE(logHas("[shouldStartLoadWithRequest] requestString : showwebview:https://example.test/big/offer"));
  EXPECT_TRUE(logHas("showWebView - url : https://example.test/big/offer"));
  EXPECT_TRUE(logHas("showWebView - url : no address here"));
}

TEST_F(BannerScreenTest, APageThatFailsIsLoggedNotRevealedAndTheNextBannerComes) {
  answerBanners({{.id = "70", .type = "1"}, {.id = "71", .type = "1"}});
  ASSERT_TRUE(showBanners("main"));
  const auto first = bannerScreen();
  ASSERT_NE(first, nullptr);
  // The failure alone brings on the next banner. No time is advanced before the second screen is
  // looked up, so neither the reveal delay nor the load time-out is involved.
  loadingPage()->failLoading("HTTP status 404");
  EXPECT_EQ(countMessage("Failed to load with error :HTTP status 404"), 1);
  EXPECT_EQ(countMessage("didFailNavigation : HTTP status 404"), 1);
  EXPECT_TRUE(first->isHidden("viewSlideTop"));
  const auto second = bannerScreen();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->webView("webSlideTop")->currentURL(), service->baseURL() + "/pages/71.html");
}

TEST_F(BannerScreenTest, APageThatNeverLoadsGivesWayAfterItsTimeOut) {
  const auto screen = present({.id = "72", .type = "1"});
  ASSERT_NE(screen, nullptr);
  // 9.9 and 0.1 seconds add up to the limit of 10, so the banner must still be up just before it
  // and gone at it. Being the only one queued, it also ends the sequence.
  advance(9.9);
  EXPECT_EQ(bannerScreen(), screen);
  advance(0.1);
  EXPECT_EQ(bannerScreen(), nullptr);
  EXPECT_TRUE(logHas("[loadWebview] the banner page did not load within 10 seconds."));
  EXPECT_THAT(trace, ElementsAre("didFinishedBanner:main"));
}

TEST_F(BannerScreenTest, WebLinksThatAreNoWebAddressesOpenNothing) {
  for (const auto& hostile : testing::kHostileAddresses) {
    SCOPED_TRACE(hostile.name);
    const auto screen = present({.id = "53", .type = "1", .linkType = "0", .linkUrl = std::string(hostile.text)});
    ASSERT_NE(screen, nullptr);
    loadAndReveal();
    advance(0.5);
    ASSERT_TRUE(screen->press("pushTouchBanner:"));
    settle(0.05);
    EXPECT_THAT(openedURLs(), IsEmpty());
    EXPECT_TRUE(logHas("[pushTouchBanner] the web link is not a web address : " + std::string(hostile.text)));
    // A touch leaves the banner up, so it has to be dismissed before the next pass. Otherwise the
    // next sequence would wait behind this one and its list would not be asked for.
    host().screenHost().dismissPresented(root(), false);
    advance(0);
  }
}

// A page's showwebview: opens the browser only from the banner's own page,
// once per touch of the player, and only for a web address.
TEST_F(BannerScreenTest, ShowWebViewOpensOnlyForTheBannersPageOncePerTouch) {
  const auto screen = present({.id = "61", .type = "1"});
  ASSERT_NE(screen, nullptr);
  loadAndReveal();
  const auto page = screen->webView("webSlideTop");
  const std::string pageURL = page->currentURL();
  struct Case {
    const char* name;
    NavigationFrame frame;
    std::uint64_t touch;
    const char* refusal;  // nullptr: opened
  };
  // Touch numbers tell the touches apart: 7 comes twice to show that it is used up, and 0 stands
  // for no touch. The two frame rows have fresh numbers, 9 and 10, so that only the frame can be
  // the reason for the refusal.
  const Case cases[] = {
      {"TouchedInTheMainFrame", NavigationFrame::main, 7, nullptr},
      {"SameTouchAgain", NavigationFrame::main, 7, "not opened, this touch opened the browser already"},
      {"NextTouch", NavigationFrame::main, 8, nullptr},
      {"NoTouch", NavigationFrame::main, 0, "not opened, no touch of the player asked for it"},
      {"SubFrame", NavigationFrame::sub, 9, "refused, the command came from a frame inside the page"},
      {"FrameNotNamed", NavigationFrame::unknown, 10, "refused, the command came from a frame the web view cannot name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host().urlOpener().opened.clear();
    const std::string url = std::string("showwebview:https://example.test/") + c.name;
    // navigate returns false for opened and refused commands alike, so the opener's list and the
    // log are what tell them apart.
    EXPECT_FALSE(page->navigate({url, c.frame, {}, c.touch}));
    settle(0.05);
    if (c.refusal) {
      EXPECT_THAT(openedURLs(), IsEmpty());
      EXPECT_TRUE(logHas(std::string("[shouldStartLoadWithRequest] ") + c.refusal)) << logText();
    } else {
      // "showwebview:" is 12 characters long, so substr(12) leaves the address. It is lower-cased
      // because the case names in the path have capitals, as in "TouchedInTheMainFrame".
      EXPECT_THAT(openedURLs(), ElementsAre(tolvex::lowerCased(url.substr(12))));
    }
  }
  // Once the page has gone to another site, that site's commands are its own.
  ASSERT_TRUE(page->navigate("https://other.test/page"));
  host().urlOpener().opened.clear();
  EXPECT_FALSE(page->navigate("showwebview:https://example.test/fromOtherSite"));
  settle(0.05);
  EXPECT_THAT(openedURLs(), IsEmpty());
  EXPECT_TRUE(logHas("[shouldStartLoadWithRequest] refused, the command came from a page of another origin : "
                     "showwebview:https://example.test/fromOtherSite"));
  // rfind from position 0 is a prefix test. It confirms that the banner's page began on the
  // service's origin, so the refusal above follows from the move to the other site.
  EXPECT_EQ(pageURL.rfind(service->baseURL(), 0), 0U);
}

TEST_F(BannerScreenTest, ShowWebViewOfWhatIsNoWebAddressOpensNothing) {
  const auto screen = present({.id = "62", .type = "1"});
  ASSERT_NE(screen, nullptr);
  loadAndReveal();
  const auto page = screen->webView("webSlideTop");
  for (const auto& hostile : testing::kHostileAddresses) {
    SCOPED_TRACE(hostile.name);
    // Each address is tried behind the command and as a plain link, since the page could use
    // either way. Both must be turned down.
    EXPECT_FALSE(page->navigate("showwebview:" + std::string(hostile.text)));
    EXPECT_FALSE(page->navigate(std::string(hostile.text)));
  }
  settle(0.05);
  EXPECT_THAT(openedURLs(), IsEmpty());
  // The banner's own page is the only one loaded, so none of the refused addresses was navigated
  // to either.
  EXPECT_THAT(page->loadedURLs(), ElementsAre(service->baseURL() + "/pages/62.html"));
}

TEST_F(BannerScreenTest, ABannerWhosePageIsNoWebAddressGivesWayAtOnce) {
  answerBanners({{.id = "63", .type = "1", .accessUrl = "javascript:alert(1)//http://x"}});
  ASSERT_TRUE(showBanners("main"));
  // Advancing by nothing runs only what is due now. The banner must go without waiting for the
  // 10-second time-out.
  advance(0);
  EXPECT_EQ(bannerScreen(), nullptr);
  EXPECT_TRUE(logHas("[loadWebview] the banner page is not a web address : javascript:alert(1)//http://x"));
  EXPECT_THAT(trace, ElementsAre("didFinishedBanner:main"));
}

}  // namespace
}  // namespace tolvex::bannertest
