// The logo screen: the logo for the orientation, its changes during the
// display time, fixed rotation, and exactly one event per screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "runtime/SdkState.h"
#include "screens_env.h"
#include "tolvex/TolvexSDK.h"

namespace tolvex::screenstest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::DeviceOrientation;
using platform::InterfaceOrientation;

class LogoTest : public ScreensTest {
 protected:
  std::shared_ptr<headless::HeadlessScreen> showLogo(bool fixedRotation) {
    TolvexSDK::ShowLogoPopup(fixedRotation);
    return presented("LogoView");
  }
  // The interface orientation passed along stays portrait whatever the device does, so a landscape
  // logo can only come from the device or from the setting. Settling advances the clock by zero
  // seconds, which keeps a turn out of the time sums below.
  void turn(DeviceOrientation device) {
    host().screenHost().setOrientation(device, InterfaceOrientation::portrait);
    settleNow();
  }
  static bool showsLandscape(const headless::HeadlessScreen& screen) {
    // Comparing the two flags for inequality is an exclusive or: both shown and both hidden fail
    // alike, so the landscape flag alone is a full answer.
    EXPECT_NE(screen.isVisible("imageLogoH"), screen.isVisible("imageLogoV")) << "exactly one logo";
    return screen.isVisible("imageLogoH");
  }
};

TEST_F(LogoTest, TheLogoFollowsTheGamesOrientationOrElseTheDevice) {
  struct Case {
    std::int32_t screenOrientation;
    DeviceOrientation device;
    bool landscape;
  };
  // Setting 0 follows the device, with faceUp giving portrait; 1 and 2 hold portrait, 3 and 4 hold
  // landscape. So setting 3 on an upright device still expects the landscape logo.
  const std::vector<Case> cases = {
      {0, DeviceOrientation::portrait, false},      {0, DeviceOrientation::landscapeLeft, true},
      {0, DeviceOrientation::landscapeRight, true}, {0, DeviceOrientation::faceUp, false},
      {1, DeviceOrientation::landscapeLeft, false}, {3, DeviceOrientation::portrait, true},
      {4, DeviceOrientation::faceDown, true},       {2, DeviceOrientation::landscapeRight, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("setting {} device {}", c.screenOrientation, static_cast<int>(c.device)));
    state().screenOrientation = c.screenOrientation;
    // The turn comes before the logo is asked for, so each case tests the first choice and not a
    // switch during display.
    turn(c.device);
    const auto screen = showLogo(false);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(showsLandscape(*screen), c.landscape);
    // The root must be free for the next case, because a logo asked for while another screen is up
    // has to wait.
    host().screenHost().dismissPresented(root(), false);
  }
}

TEST_F(LogoTest, ItShowsForThreeAndAHalfSecondsThenReportsOnce) {
  const auto screen = showLogo(false);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(host().screenHost().presentedBy(root()), screen);
  EXPECT_EQ(screen->image("imageLogoV"), "res.bundle/logo_portrait.png");
  EXPECT_EQ(screen->image("imageLogoH"), "res.bundle/logo_landscape.png");
  // 3.49 and then 0.01 seconds close in on the 3.5 second end from both sides.
  advance(3.49);
  EXPECT_THAT(trace, IsEmpty());
  EXPECT_EQ(presented("LogoView"), screen);
  advance(0.01);
  EXPECT_THAT(trace, ElementsAre("didFinishedShowLogo"));
  EXPECT_EQ(presented("LogoView"), nullptr);
  advance(10);
  EXPECT_THAT(trace, ElementsAre("didFinishedShowLogo"));
}

TEST_F(LogoTest, TurningTheDeviceSwitchesTheLogoUnlessFlatOrFixed) {
  const auto screen = showLogo(false);
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(showsLandscape(*screen));
  // 1 second here and 2.5 below make exactly 3.5. A turn that restarted the timer would push the
  // event past the last check.
  advance(1);
  turn(DeviceOrientation::landscapeLeft);
  EXPECT_TRUE(showsLandscape(*screen));
  turn(DeviceOrientation::faceUp);
  EXPECT_TRUE(showsLandscape(*screen)) << "lying flat changes nothing";
  turn(DeviceOrientation::portraitUpsideDown);
  EXPECT_FALSE(showsLandscape(*screen));
  advance(2.5);
  EXPECT_THAT(trace, ElementsAre("didFinishedShowLogo")) << "the turns do not move the time";
}

TEST_F(LogoTest, AFixedLogoNeverSwitches) {
  const auto screen = showLogo(true);
  ASSERT_NE(screen, nullptr);
  for (const DeviceOrientation device :
       {DeviceOrientation::landscapeLeft, DeviceOrientation::landscapeRight, DeviceOrientation::faceDown}) {
    turn(device);
    EXPECT_FALSE(showsLandscape(*screen));
  }
}

TEST_F(LogoTest, ALogoAskedWhileAnotherScreenIsUpComesOnceThatHasGoneForItsFullTime) {
  TolvexSDK::ShowLoginPopup();  // the root presents a screen already
  ASSERT_NE(presented("LoginView"), nullptr);
  TolvexSDK::ShowLogoPopup(false);
  EXPECT_EQ(presented("LogoView"), nullptr);
  // Five seconds is more than the 3.5 of a logo, so a timer started at the request would already
  // have reported.
  advance(5);
  EXPECT_THAT(trace, IsEmpty()) << "its time has not begun";
  ASSERT_TRUE(press("LoginView", "pushClose:"));
  ASSERT_NE(presented("LogoView"), nullptr);
  advance(3.4);
  EXPECT_THAT(trace, IsEmpty());
  advance(0.1);
  EXPECT_THAT(trace, ElementsAre("didFinishedShowLogo"));
  EXPECT_EQ(presented("LogoView"), nullptr);
}

TEST_F(LogoTest, ALogoTakenAwayWithTheScreenBelowItReportsOnceAndTheRootIsGivenBack) {
  TolvexSDK::ShowBannerTestPopup();  // the SDK's root while it is up
  ASSERT_NE(presented("BannerTestView"), nullptr);
  TolvexSDK::ShowLogoPopup(false);
  // The logo hangs on the banner test screen and not on the game's root, which is why closing that
  // screen takes the logo with it.
  ASSERT_EQ(host().screenHost().presentedBy(presented("BannerTestView")), presented("LogoView"));
  ASSERT_TRUE(press("BannerTestView", "pushClose:"));
  EXPECT_EQ(presented("LogoView"), nullptr);
  EXPECT_THAT(trace, ElementsAre("didFinishedShowLogo"));
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), root());
  // This reaches the moment the logo's own timer would have ended, after its removal has already
  // reported.
  advance(3.5);
  EXPECT_THAT(trace, ElementsAre("didFinishedShowLogo")) << "its timer adds nothing";
}

}  // namespace
}  // namespace tolvex::screenstest
