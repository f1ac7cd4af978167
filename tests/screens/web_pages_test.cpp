// The support menu and the common web page: their addresses, the "close:"
// rule, their log lines, and the close control of a page that failed or of
// a screen given no page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hostile_addresses.h"
#include "screens_env.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/TolvexUser.h"
#include "ui/CommonWebViewController.h"
#include "ui/SupportViewController.h"

namespace tolvex::screenstest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::NavigationFrame;

class WebPagesTest : public ScreensTest {
 protected:
  std::shared_ptr<headless::HeadlessScreen> showSupport() {
    TolvexSDK::ShowSupportView();
    return presented("SupportView");
  }
  // Builds the controller directly with an address of the test's choice, whereas showSupport goes
  // through the public SDK call. A controller that could not be created comes back as a null
  // screen, which the callers assert against first.
  std::shared_ptr<headless::HeadlessScreen> showCommon(const std::string& url) {
    const auto page = CommonWebViewController::create();
    if (!page) return nullptr;
    page->setWebviewURL(url);
    page->presentOn(root(), true);
    return presented("CommonWebView");
  }
};

TEST_F(WebPagesTest, TheSupportMenuLoadsForThePlayerOverTheGame) {
  TolvexSDK::getUser()->setPlatformUID(std::string("U-42"));
  const auto screen = showSupport();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(host().screenHost().presentedBy(root()), screen);
  EXPECT_EQ(screen->presentationStyle(), platform::PresentationStyle::fullScreen);
  const std::string url = service->baseURL() + "/Service/CSCenter/menu.aspx?pGameIdx=10001&pUserKey=U-42";
  EXPECT_THAT(screen->webView("webviewMain")->loadedURLs(), ElementsAre(url));
  EXPECT_TRUE(logHas("webViewDidStartLoad"));
  screen->webView("webviewMain")->finishLoading();
  EXPECT_TRUE(logHas("[webViewDidFinishLoad] reponse : " + url));
  EXPECT_FALSE(screen->isVisible("buttonClose")) << "the page closes itself";
}

TEST_F(WebPagesTest, TheSupportAddressEncodesItsValuesAndIsEmptyForNobody) {
  // Left unencoded, the ampersand would start a second pGameIdx, the hash would cut the address
  // off as a fragment, and the space would not be valid. They must arrive as %26, %23 and %20,
  // with the equals sign as %3D.
  TolvexSDK::getUser()->setPlatformUID(std::string("a&pGameIdx=1#x y"));
  EXPECT_EQ(SupportViewController::supportPageURL(),
            service->baseURL() + "/Service/CSCenter/menu.aspx?pGameIdx=10001&pUserKey=a%26pGameIdx%3D1%23x%20y");
  // Without a player the pUserKey parameter stays in the address with an empty value.
  TolvexSDK::getUser()->setPlatformUID(std::nullopt);
  EXPECT_EQ(SupportViewController::supportPageURL(),
            service->baseURL() + "/Service/CSCenter/menu.aspx?pGameIdx=10001&pUserKey=");
}

TEST_F(WebPagesTest, AnAddressBeginningWithCloseInAnyCaseClosesTheScreen) {
  // Closing and loading are separate answers because an address can do neither: " close:" and
  // "closed:" miss the command and are no web addresses either.
  struct Case {
    const char* url;
    bool closes;
    bool loads;
  };
  // Only the beginning counts. "Close:back?to=terms" closes in spite of its tail, while close:
  // inside a query is part of an ordinary page address and loads.
  const std::vector<Case> cases = {{"close:", true, false},
                                   {"CLOSE:", true, false},
                                   {"Close:back?to=terms", true, false},
                                   {"http://example.test/page?next=close:", false, true},
                                   {" close:", false, false},
                                   {"closed:", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto screen = showSupport();
    ASSERT_NE(screen, nullptr);
    const auto web = screen->webView("webviewMain");
    // The support page itself is already in the list, so the check below compares with this count
    // and not with zero.
    const std::size_t loads = web->loadedURLs().size();
    EXPECT_EQ(web->navigate(c.url), c.loads) << "a closing address is refused";
    EXPECT_EQ(presented("SupportView") == nullptr, c.closes);
    EXPECT_EQ(web->loadedURLs().size(), loads + (c.loads ? 1 : 0));
    // The log line holds the address in lower case, so the expected text is lowered too. The cast
    // to unsigned char is needed because tolower is undefined for negative char values.
    std::string lower = c.url;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(logHas("[shouldStartLoadWithRequest] requestString : " + lower));
    if (c.closes) {
      EXPECT_TRUE(logHas("[SupportViewController] closeView"));
      // The last loaded address is still the support page, capitals as in CSCenter included, so
      // lowering serves the comparison and the log but not the load.
      EXPECT_EQ(web->loadedURLs().back(), SupportViewController::supportPageURL()) << "an allowed load keeps its case";
    }
    // Takes down the screen in the cases that did not close it, so that the next case can present
    // its own on the root.
    host().screenHost().dismissPresented(root(), false);
  }
}

TEST_F(WebPagesTest, APageThatFailedShowsACloseControlThatCloses) {
  for (const bool support : {true, false}) {
    SCOPED_TRACE(support ? "support" : "common");
    const auto screen = support ? showSupport() : showCommon(service->baseURL() + "/missing");
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->isVisible("buttonClose"));
    // Both passes write this same message, so a plain search in the second pass could find the
    // line of the first. Counting before and after ties the line to this failure.
    const int failures = countMessage("didFailNavigation : HTTP status 404");
    screen->webView("webviewMain")->failLoading("HTTP status 404");
    EXPECT_TRUE(logHas("Failed to load with error :HTTP status 404"));
    EXPECT_EQ(countMessage("didFailNavigation : HTTP status 404"), failures + 1);
    EXPECT_TRUE(screen->isVisible("buttonClose"));
    ASSERT_TRUE(screen->press("pushClose:"));
    EXPECT_THAT(host().screenHost().presentedScreens(), IsEmpty());
    EXPECT_TRUE(logHas(support ? "[SupportViewController] closeView" : "[CommonWebViewController] closeView"));
  }
}

TEST_F(WebPagesTest, ACommonPageWithNoAddressLoadsNothingAndOffersItsCloseControl) {
  // With an empty address no load begins, so neither a failure nor a finished page could bring up
  // the close control later; it has to be there from the start.
  const auto screen = showCommon("");
  ASSERT_NE(screen, nullptr);
  EXPECT_THAT(screen->webView("webviewMain")->loadedURLs(), IsEmpty());
  EXPECT_TRUE(screen->isVisible("buttonClose"));
  ASSERT_TRUE(screen->press("pushClose:"));
  EXPECT_EQ(presented("CommonWebView"), nullptr);
}

TEST_F(WebPagesTest, ClosingAPageThatHasGoneTouchesNothingElse) {
  const auto screen = showCommon(service->baseURL() + "/page");
  ASSERT_NE(screen, nullptr);
  // The test keeps the web view beyond its screen so that it can send a second close after the
  // first has taken the screen away.
  const auto web = screen->webView("webviewMain");
  ASSERT_FALSE(web->navigate("close:"));
  // The login screen now stands where the old page stood. A late close that dismissed whatever the
  // root presents would take it down.
  TolvexSDK::ShowLoginPopup();
  ASSERT_NE(presented("LoginView"), nullptr);
  // A late close from the old page's view must leave the new screen alone.
  web->navigate("close:");
  EXPECT_NE(presented("LoginView"), nullptr);
}

// Only the page the screen loaded closes it: not a frame inside it, and not
// a page of another origin it went on to.
TEST_F(WebPagesTest, CloseIsObeyedOnlyFromTheMainFrameOfTheLoadedOrigin) {
  struct Case {
    const char* name;
    NavigationFrame frame;
    const char* pageOrigin;  // nullptr: the service's
    const char* why;         // nullptr: closes
  };
  // The first case is the only one that closes. A sub frame and a frame without a name are refused
  // even on the service's own page, so not knowing the frame counts as a refusal.
  const Case cases[] = {
      {"MainFrame", NavigationFrame::main, nullptr, nullptr},
      {"SubFrame", NavigationFrame::sub, nullptr, "a frame inside the page"},
      {"FrameNotNamed", NavigationFrame::unknown, nullptr, "a frame the web view cannot name"},
      {"OtherHost", NavigationFrame::main, "http://localhost:1", "a page of another origin"},
      {"OtherScheme", NavigationFrame::main, "https://127.0.0.1:1", "a page of another origin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto screen = showSupport();
    ASSERT_NE(screen, nullptr);
    const auto web = screen->webView("webviewMain");
    web->finishLoading();
    if (c.pageOrigin) {
      // This second page is never finished, so the origin rule has to hold from the moment the
      // move is allowed and not only once the page has loaded.
      ASSERT_TRUE(web->navigate(std::string(c.pageOrigin) + "/elsewhere"));
    }
    // A close command is no load, so navigate answers false whether it is obeyed or refused. Only
    // the presence of the screen on the next line tells the two apart.
    EXPECT_FALSE(web->navigate({"close:", c.frame, {}, 0}));
    EXPECT_EQ(presented("SupportView") == nullptr, c.why == nullptr);
    if (c.why) {
      EXPECT_TRUE(logHas(std::string("[shouldStartLoadWithRequest] refused, the command came from ") + c.why +
                         " : close:"))
          << logText();
    }
    host().screenHost().dismissPresented(root(), false);
  }
}

TEST_F(WebPagesTest, HostileAddressesAreNeverLoaded) {
  const auto screen = showSupport();
  ASSERT_NE(screen, nullptr);
  const auto web = screen->webView("webviewMain");
  const std::size_t loads = web->loadedURLs().size();
  for (const auto& hostile : testing::kHostileAddresses) {
    SCOPED_TRACE(hostile.name);
    EXPECT_FALSE(web->navigate(std::string(hostile.text)));
    // The same address is tried from a sub frame as well, since the address rule must not depend
    // on the frame that asks.
    EXPECT_FALSE(web->navigate({std::string(hostile.text), NavigationFrame::sub, {}, 0}));
    EXPECT_TRUE(logHas("[shouldStartLoadWithRequest] refused, not a web address : " + std::string(hostile.text)));
  }
  EXPECT_EQ(web->loadedURLs().size(), loads);
  // A refused address neither loads nor closes; the page the player was on stays up.
  EXPECT_NE(presented("SupportView"), nullptr);
  // The counterpart on the same view: ordinary addresses still pass after the refusals, and so
  // does about:blank, although it is not an http address.
  for (const auto& address : testing::kWebAddresses) {
    SCOPED_TRACE(address.name);
    EXPECT_TRUE(web->navigate(std::string(address.text)));
  }
  EXPECT_TRUE(web->navigate("about:blank"));
}

TEST_F(WebPagesTest, ACommonPageGivenNoWebAddressLoadsNothingAndOffersItsCloseControl) {
  const auto screen = showCommon("file:///etc/passwd#http://x");
  ASSERT_NE(screen, nullptr);
  EXPECT_THAT(screen->webView("webviewMain")->loadedURLs(), IsEmpty());
  EXPECT_TRUE(screen->isVisible("buttonClose"));
  EXPECT_TRUE(logHas("[CommonWebViewController] the page is not a web address : file:///etc/passwd#http://x"));
}

TEST_F(WebPagesTest, APageThatDoesNotLoadWithinTenSecondsShowsTheCloseControl) {
  for (const bool support : {true, false}) {
    SCOPED_TRACE(support ? "support" : "common");
    const auto screen = support ? showSupport() : showCommon(service->baseURL() + "/slow");
    ASSERT_NE(screen, nullptr);
    // 9.9 and then 0.1 seconds bracket the ten second limit. The control must stay hidden until
    // the limit itself, so that a slow page is not given up early.
    advance(9.9);
    EXPECT_FALSE(screen->isVisible("buttonClose"));
    advance(0.1);
    EXPECT_TRUE(screen->isVisible("buttonClose"));
    EXPECT_TRUE(logHas(support ? "[SupportViewController] the page did not load within 10 seconds."
                               : "[CommonWebViewController] the page did not load within 10 seconds."));
    ASSERT_TRUE(screen->press("pushClose:"));
    EXPECT_THAT(host().screenHost().presentedScreens(), IsEmpty());
  }
  const auto loaded = showSupport();
  ASSERT_NE(loaded, nullptr);
  // The page finishes at 9.9 seconds and the clock then runs to 10.1, past the limit. Finishing
  // must therefore call the limit off.
  advance(9.9);
  loaded->webView("webviewMain")->finishLoading();
  advance(0.2);
  EXPECT_FALSE(loaded->isVisible("buttonClose")) << "a page that loaded in time closes itself";
}

TEST_F(WebPagesTest, APageThatLeftTheLoadedOriginShowsTheCloseControl) {
  const auto screen = showSupport();
  ASSERT_NE(screen, nullptr);
  const auto web = screen->webView("webviewMain");
  web->finishLoading();
  // Only the path changes here; scheme, host and port stay those of the service, so the page may
  // still close itself.
  ASSERT_TRUE(web->navigate(service->baseURL() + "/Service/CSCenter/faq.aspx"));
  web->finishLoading();
  EXPECT_FALSE(screen->isVisible("buttonClose")) << "still the service's page";
  // From here on the page's own close: is refused, as checked below. Without the close control the
  // player would have no way out of the foreign page.
  ASSERT_TRUE(web->navigate("https://example.test/moved"));
  web->finishLoading();
  EXPECT_TRUE(screen->isVisible("buttonClose"));
  EXPECT_TRUE(logHas("[SupportViewController] the page left the origin it was loaded from."));
  EXPECT_FALSE(web->navigate("close:"));
  ASSERT_TRUE(screen->press("pushClose:"));
  EXPECT_EQ(presented("SupportView"), nullptr);
}

}  // namespace
}  // namespace tolvex::screenstest
