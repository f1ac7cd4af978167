// What a page may do in the SDK's WebKitGTK web views, tried with the
// sandbox's check pages: the web view names the frame of each command and
// shows nothing but web pages whatever its decider says, and the SDK's
// screens obey commands only from their own page and open the browser only
// on a touch (gtk_touch_test.cpp clicks).
#include <webkit/webkit.h>

#include <string>

#include "case_name.h"
#include "gtk_page_policy_env.h"
#include "tolvex/gtk/gtk_driver.h"
#include "tolvex/tolvex_bridge.h"
#include "util/TolvexLog.h"

namespace tolvex::gtktest {
namespace {

using gtk::pumpFor;
using gtk::pumpUntil;
using platform::Navigation;
using platform::NavigationFrame;

TEST_F(GtkWebViewPolicy, CommandsArriveWithTheFrameTheyCameFrom) {
  const std::string page = checkPage(sandbox, "frame-commands");
  ASSERT_TRUE(loadAndWait(page));
  ASSERT_TRUE(waitAsked("close:"));
  ASSERT_TRUE(waitAsked("showwebview:https://example.test/from-frame"));
  for (const char* command : {"close:", "showwebview:https://example.test/from-frame"}) {
    SCOPED_TRACE(command);
    const Navigation* navigation = askedFor(command);
    EXPECT_EQ(navigation->frame, NavigationFrame::sub);
    EXPECT_EQ(navigation->pageURL, page);
    EXPECT_EQ(navigation->touch, 0U);
  }
  asked.clear();
  const std::string closing = checkPage(sandbox, "close-on-load");
  web->load(closing);
  ASSERT_TRUE(waitAsked("close:"));
  EXPECT_EQ(askedFor("close:")->frame, NavigationFrame::main);
  EXPECT_EQ(askedFor("close:")->pageURL, closing);
  pumpFor(0.5);
  EXPECT_EQ(web->currentURL(), closing) << "a command never loads";
}

TEST_F(GtkWebViewPolicy, NothingButWebPagesLoadsWhateverTheDeciderSays) {
  for (const char* name : {"to-data", "to-custom"}) {
    SCOPED_TRACE(name);
    asked.clear();
    const std::string page = checkPage(sandbox, name);
    ASSERT_TRUE(loadAndWait(page));
    ASSERT_TRUE(pumpUntil([&] { return asked.size() >= 2; }, 15)) << "the page's move was asked for";
    pumpFor(0.5);
    EXPECT_EQ(web->currentURL(), page);
  }
  const std::string page = checkPage(sandbox, "to-file");
  ASSERT_TRUE(loadAndWait(page));
  pumpFor(1.0);
  EXPECT_EQ(web->currentURL(), page);

  // The view's own loads of what is no web page never reach WebKit ("javascript:" would run in the page).
  const auto title = [&] {
    const char* text = webkit_web_view_get_title(WEBKIT_WEB_VIEW(web->widget()));
    return std::string(text ? text : "");
  };
  const std::string before = title();
  asked.clear();
  for (const char* url : {"javascript:document.title='ran'//http://x", "file:///etc/passwd#http://x",
                          "data:text/html,<title>data</title>", "x-scheme-handler://run?from=http://"}) {
    web->load(url);
  }
  pumpFor(1.0);
  EXPECT_EQ(asked.size(), 4U) << "the decider still hears of each";
  EXPECT_EQ(title(), before);
  EXPECT_EQ(web->currentURL(), page);
}


TEST_F(GtkPagePolicy, TheSupportPageObeysOnlyItsOwnPageAndOffersItsCloseControlElsewhere) {
  iosShowSupportView();
  ASSERT_TRUE(waitForLog("[webViewDidFinishLoad] reponse : " + service->baseURL() + "/Service/CSCenter/menu.aspx"));
  EXPECT_FALSE(shown("tvx-SupportView-buttonClose"));
  // The page moves on to another site, whose frames ask to close the screen.
  auto* view = WEBKIT_WEB_VIEW(widget("tvx-SupportView-webviewMain-web"));
  webkit_web_view_load_uri(view, checkPage(sandbox, "frame-commands").c_str());
  ASSERT_TRUE(waitForLog("[shouldStartLoadWithRequest] refused, the command came from a frame inside the page : close:"))
      << TolvexLog::sharedManager().logText();
  EXPECT_TRUE(waitShown("tvx-SupportView-buttonClose")) << "it left the service's origin";
  webkit_web_view_load_uri(view, checkPage(sandbox, "close-on-load").c_str());
  ASSERT_TRUE(waitForLog("[shouldStartLoadWithRequest] refused, the command came from a page of another origin : close:"))
      << TolvexLog::sharedManager().logText();
  pumpFor(0.3);
  EXPECT_NE(widget("tvx-SupportView"), nullptr);
  EXPECT_FALSE(logHas("[SupportViewController] closeView"));
  ASSERT_TRUE(gtk::click(window, "tvx-SupportView-buttonClose"));
  EXPECT_TRUE(waitGone("tvx-SupportView"));
}

struct BannerPageCase {
  const char* name;
  const char* page;
  const char* refusal;  // the log line's words
};

class GtkBannerPagePolicy : public GtkPagePolicy, public ::testing::WithParamInterface<BannerPageCase> {};

TEST_P(GtkBannerPagePolicy, ABannersPageCannotOpenTheBrowserOnItsOwn) {
  const BannerPageCase& c = GetParam();
  answerBanners({bannerOf("81", "1", "T", checkPage(sandbox, c.page))});
  ASSERT_TRUE(showBanners("main"));
  ASSERT_TRUE(waitForLog(std::string("[shouldStartLoadWithRequest] ") + c.refusal))
      << TolvexLog::sharedManager().logText();
  pumpFor(0.5);
  EXPECT_EQ(openedText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    GtkBannerPages, GtkBannerPagePolicy,
    ::testing::Values(BannerPageCase{"fromAFrame", "frame-commands",
                                     "refused, the command came from a frame inside the page : "
                                     "showwebview:https://example.test/from-frame"},
                      BannerPageCase{"withoutATouch", "open-on-load",
                                     "not opened, no touch of the player asked for it : "
                                     "showwebview:https://example.test/untouched"}),
    testing::CaseName());

}  // namespace
}  // namespace tolvex::gtktest
