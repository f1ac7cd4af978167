// Banners through the C functions against the sandbox's default banners:
// the queue of a code in its order, real pages, the self-closing strip, the
// do-not-show-today box, an app link and its report, a page that is missing.
#include <gtest/gtest.h>

#include "flow_env.h"

namespace tolvex::bridgetest {
namespace {

class BannersThroughC : public FlowTest {
 protected:
  // Waits for the banner of that layout container to be on screen, its page loaded.
  bool waitForRevealed(const std::string& container, const std::string& webControl) {
    if (waitForPage("BannerView", webControl) != "loaded") return false;
    return pumpUntil([&] {
      const nlohmann::json shown = control("BannerView", container);
      return shown.is_object() && !shown["hidden"].get<bool>();
    });
  }
  static std::string pageOf(const std::string& webControl) {
    return control("BannerView", webControl)["webView"]["url"].get<std::string>();
  }
};

TEST_F(BannersThroughC, TheMainBannersShowInOrderAndTheTickedOneIsSkippedForTheDay) {
  signInAsGuest();
  messages.clear();
  iosShowBanner("main");
  // 201, a top strip that closes itself after three seconds.
  ASSERT_TRUE(waitForScreen("BannerView")) << logText();
  ASSERT_TRUE(waitForRevealed("viewSlideTop", "webSlideTop")) << logText();
  EXPECT_EQ(pageOf("webSlideTop"), sandbox->baseURL() + "/pages/banners/news-top-portrait.html");
  // 203, a big banner with the box, once the strip has slid out.
  ASSERT_TRUE(pumpUntil([&] { return control("BannerView", "viewBigBasic").is_object() &&
                                     waitForPage("BannerView", "webBigBasic") == "loaded"; },
                        10))
      << logText();
  ASSERT_TRUE(waitForRevealed("viewBigBasic", "webBigBasic"));
  EXPECT_EQ(pageOf("webBigBasic"), sandbox->baseURL() + "/pages/banners/gems-portrait.html");
  EXPECT_FALSE(control("BannerView", "buttonTodayBasic")["hidden"].get<bool>());
  EXPECT_TRUE(messages.empty()) << "no event before the last banner closes";

  ASSERT_EQ(tolvex_headless_press("BannerView", "pushTouchBanner:"), 0);
  ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
  EXPECT_EQ(messages, (std::vector<Message>{{"TolvexListener", "didReceivedBannerLink", "game://shop/gems"}}));
  ASSERT_TRUE(pumpUntil([&] { return !sandbox->receivedBodies("/Promotion/Action.aspx").empty(); }));
  EXPECT_EQ(sandbox->receivedBodies("/Promotion/Action.aspx").front()["pPMIdx"], "203");

  ASSERT_EQ(tolvex_headless_press("BannerView", "pushToday:"), 0);
  tolvex_host_run_for(0.6);  // a close is taken once the banner has come to rest
  EXPECT_EQ(control("BannerView", "buttonTodayBasic")["image"], "res.bundle/check_on.png");
  ASSERT_EQ(tolvex_headless_press("BannerView", "pushCloseBanner:"), 0);
  ASSERT_TRUE(pumpUntil([&] { return messages.size() == 2; }));
  EXPECT_EQ(messages.back(), (Message{"TolvexListener", "didFinishedBanner", "main"}));
  EXPECT_FALSE(screen("BannerView").has_value());

  // Later the same day: only the strip.
  messages.clear();
  iosShowBanner("main");
  ASSERT_TRUE(waitForScreen("BannerView"));
  ASSERT_TRUE(waitForRevealed("viewSlideTop", "webSlideTop"));
  ASSERT_TRUE(waitForMessage("didFinishedBanner", 10)) << "the strip was the last banner";
  EXPECT_FALSE(screen("BannerView").has_value());
}

TEST_F(BannersThroughC, ABannerWhosePageIsMissingIsPassedOver) {
  iosShowBanner("ingame");
  // 401, a bottom strip of five seconds, then 403, whose page answers 404.
  ASSERT_TRUE(waitForScreen("BannerView")) << logText();
  ASSERT_TRUE(waitForRevealed("viewSlideBottom", "webSlideBottom"));
  tolvex_host_run_for(0.6);
  ASSERT_EQ(tolvex_headless_press("BannerView", "pushCloseBanner:"), 0);
  ASSERT_TRUE(waitForMessage("didFinishedBanner", 10)) << logText();
  EXPECT_EQ(messages.back().text, "ingame");
  EXPECT_NE(logText().find("Failed to load with error :HTTP status 404"), std::string::npos);
  EXPECT_FALSE(screen("BannerView").has_value()) << "nothing invisible is left over the game";
}

}  // namespace
}  // namespace tolvex::bridgetest
