// Touches of the player through the X server: a click lands on whatever
// window lies on top at that point, so these run alone in the display
// (RUN_SERIAL). WebKit's own gesture flag also holds for what a touch's
// timers do: the web view numbers the touches, and the SDK opens the
// browser once per touch.
#include <string>

#include "gtk_page_policy_env.h"
#include "tolvex/gtk/gtk_driver.h"
#include "util/TolvexLog.h"

namespace tolvex::gtktest {
namespace {

using gtk::pumpFor;
using gtk::pumpUntil;
using platform::NavigationFrame;

TEST_F(GtkWebViewPolicy, EachTouchOfThePlayerHasANumberOfItsOwn) {
  ASSERT_TRUE(loadAndWait(checkPage(sandbox, "open-on-touch")));
  pumpFor(0.5);
  const std::string command = "showwebview:https://example.test/touched";
  std::uint64_t previous = 0;
  for (int click = 1; click <= 2; ++click) {
    SCOPED_TRACE(click);
    asked.clear();
    ASSERT_TRUE(clickThroughX(window, web->widget()));
    ASSERT_TRUE(waitAsked(command));
    EXPECT_EQ(askedFor(command)->frame, NavigationFrame::main);
    EXPECT_GT(askedFor(command)->touch, previous) << "a touch of its own";
    previous = askedFor(command)->touch;
    pumpFor(0.3);
  }
}

TEST_F(GtkPagePolicy, ATouchOfTheBannersLinkOpensTheBrowserOnce) {
  answerBanners({bannerOf("83", "1", "T", checkPage(sandbox, "open-on-touch"))});
  ASSERT_TRUE(showBanners("main"));
  ASSERT_TRUE(waitShown("tvx-BannerView-viewSlideTop"));
  // At rest and drawn: the slide has ended.
  ASSERT_TRUE(pumpUntil(
      [&] {
        graphene_rect_t bounds;
        return gtk_widget_compute_bounds(widget("tvx-BannerView-viewSlideTop"), window, &bounds) &&
               bounds.origin.y == 0;
      },
      10));
  pumpFor(0.5);
  ASSERT_TRUE(clickThroughX(window, widget("tvx-BannerView-webSlideTop-web")));
  ASSERT_TRUE(pumpUntil([&] { return !openedText().empty(); }, 15)) << TolvexLog::sharedManager().logText();
  EXPECT_EQ(openedText(), "https://example.test/touched\n");
  EXPECT_TRUE(logHas("showWebView - open web url."));
  pumpFor(0.5);
  EXPECT_EQ(openedText(), "https://example.test/touched\n") << "one touch, one open";
}

}  // namespace
}  // namespace tolvex::gtktest
