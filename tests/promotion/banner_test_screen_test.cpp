// The banner test screen: a button per placement code, banners over it while
// it is open, the root screen given back when it closes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "banner_env.h"

namespace tolvex::bannertest {
namespace {

using BannerTestScreenTest = BannerTest;

TEST_F(BannerTestScreenTest, EachButtonAsksForItsCodeAndBannersComeOverTheScreen) {
  answerBanners({{.id = "1", .type = "1"}});
  const auto root = TolvexSDK::getGameRootViewController();
  TolvexSDK::ShowBannerTestPopup();
  const auto test = host().screenHost().findPresented("BannerTestView");
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->presentationStyle(), platform::PresentationStyle::overCurrentContext);
  // While the test screen is open it stands in as the game's root screen, which is why banners are
  // presented over it. The earlier `root` is kept for the comparison after closing.
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), test);
  EXPECT_TRUE(logHas("ShowBannerTestPopup"));

  for (const auto& [tag, code] : std::vector<std::pair<int, std::string>>{{1, "login"}, {2, "main"}, {3, "shop"}, {4, "ingame"}}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(test->press("pushButtons:" + std::to_string(tag)));
    ASSERT_TRUE(pumpUntil([&] { return bannerScreen() != nullptr; })) << logText();
    EXPECT_EQ(bodiesFor("/Promotion/Info.aspx").back()["pCode"], code);
    EXPECT_EQ(host().screenHost().presentedBy(test), bannerScreen()) << "presented over the test screen";
    // The banner has to go before the next press: the wait above asks only for some banner screen,
    // so one left over would end it before the new code had been asked for.
    host().screenHost().dismissPresented(test, false);
  }
  EXPECT_FALSE(test->press("pushButtons:5")) << "no such button";
  ASSERT_TRUE(test->press("pushButtons:"));
  // Four tagged presses in the loop and the one without a tag log this line, 4 + 1 = 5; the
  // refused tag 5 adds nothing.
  EXPECT_EQ(countMessage("orientation : 1"), 5);
  ASSERT_TRUE(test->press("pushClose:"));
  EXPECT_TRUE(logHas("pushClose"));
  EXPECT_EQ(host().screenHost().findPresented("BannerTestView"), nullptr);
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), root);
}

TEST_F(BannerTestScreenTest, TheRootIsTakenOnlyWhileTheScreenIsShownAndASequenceGoesOnAfterIt) {
  answerBanners({{.id = "1", .type = "2", .location = "C"}, {.id = "2", .type = "2", .location = "C"}});
  // Refused, with no root: nothing is shown and the root stays as it was.
  TolvexSDK::setGameRootViewController(nullptr);
  TolvexSDK::ShowBannerTestPopup();
  EXPECT_THAT(host().screenHost().presentedScreens(), ::testing::IsEmpty());
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), nullptr);

  // Waiting behind another screen: the root is the game's until it comes.
  TolvexSDK::setGameRootViewController(root());
  TolvexSDK::ShowLoginPopup();
  TolvexSDK::ShowBannerTestPopup();
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), root());
  ASSERT_TRUE(host().screenHost().findPresented("LoginView")->press("pushClose:"));
  const auto test = host().screenHost().findPresented("BannerTestView");
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), test);

  // A sequence started from it goes on over the game once it has closed.
  ASSERT_TRUE(test->press("pushButtons:2"));
  ASSERT_TRUE(pumpUntil([&] { return bannerScreen() != nullptr; }));
  ASSERT_TRUE(test->press("pushClose:"));  // takes the first banner along
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), root());
  ASSERT_NE(bannerScreen(), nullptr);
  EXPECT_EQ(host().screenHost().presentedBy(root()), bannerScreen()) << "the next banner, on the root given back";
  EXPECT_THAT(trace, ::testing::IsEmpty());
}

}  // namespace
}  // namespace tolvex::bannertest
