// The main scene's test panel: where each control is, which mode it selects
// on its first frame and on a tap, what each row does, the info text, and
// the alerts that answer the SDK's messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "sample_env.h"
#include "scripts/SampleMainScene.h"
#include "scripts/SampleScenes.h"
#include "scripts/TolvexBridge.h"
#include "tolvex/tolvex_bridge.h"
#include "tolvex/tolvex_host.h"

namespace sample::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Fixture that brings the main scene up on a headless host. The tests read the panel from the last
// drawn frame through control(), so each change they make has to be followed by a frame before
// they look.
class SamplePanel : public SampleTest {
 protected:
  // The order matters: the resources have to lie in the folder before the scene is entered, and
  // enterScene works on the engine that startEngine creates. enterScene already runs the scene's
  // first frame; the extra frame gives the tests a picture drawn after whatever that first frame
  // selected.
  void startPanel(engine::Size screen = {1080, 1920}) {
    useSampleResources();
    startHost();
    startEngine(screen);
    enterScene(kMainSceneName);
    frames(1);
  }

  // Looked up afresh on each call, so it follows the current scene after another enterScene.
  // Neither the object nor the component is checked for null: call it only once the main scene has
  // been entered.
  SampleMainScene& scene() {
    return *game().currentScene()->find(SampleMainScene::kClassName)->getComponent<SampleMainScene>();
  }
  // The bridge hands over a C string that the caller owns; take() copies and frees it.
  static std::string cachedMode() { return take(iosGetServiceMode()); }
};

// One control and the exact rectangle and style name it must have. The rectangles are written in
// terms of W and H, which shows what each control is anchored to.
struct PlaceCase {
  const char* caption;
  engine::Rect rect;
  const char* style;
};

// Uses a 750 x 1334 screen instead of the fixture's default, so that positions taken from the
// screen size differ from fixed ones. The corner boxes count from the bottom edge: Clear Cache
// starts at y = 1334 - 170 = 1164, and the account icon at x = 750 - 138 = 612.
TEST_F(SamplePanel, EveryControlHasItsPlaceOnTheScreen) {
  constexpr float W = 750;
  constexpr float H = 1334;
  startPanel({W, H});
  // 1334 / 13 is 102.6, so a row is 102 high, while rows start 0.07 * 1334 = 93.4 apart.
  // Neighbours therefore share a strip of about 9. tap() aims at the centre, 51 below the top,
  // which lies outside that strip.
  const float row = std::floor(H / 13);
  // The mode buttons share a strip too: they are 160 wide but start 150 apart, with centres at x =
  // 90, 240 and 390. ALPHA has the selected style because nothing was cached before the scene
  // started.
  for (const PlaceCase& c : {
           PlaceCase{"ALPHA", {10, 10, 160, 120}, "selected"},
           PlaceCase{"BETA", {160, 10, 160, 120}, "normal"},
           PlaceCase{"REAL", {310, 10, 160, 120}, "normal"},
           PlaceCase{"Login", {0, H * 0.35f, W, row}, "button"},
           PlaceCase{"Logout", {0, H * 0.42f, W, row}, "normal"},
           PlaceCase{"Local Push", {0, H * 0.49f, W, row}, "normal"},
           PlaceCase{"Purchase", {0, H * 0.56f, W, row}, "normal"},
           PlaceCase{"Banner Test", {0, H * 0.63f, W, row}, "normal"},
           PlaceCase{"Support", {0, H * 0.70f, W, row}, "normal"},
           PlaceCase{"Terms", {0, H * 0.77f, W, row}, "normal"},
           PlaceCase{"Clear Cache", {20, H - 170, 300, 70}, "boxButton"},
           PlaceCase{"Log Viewer", {20, H - 80, 300, 70}, "boxButton"},
           PlaceCase{kAccountInfoIcon, {W - 138, H - 138, 128, 128}, "button"},
       }) {
    SCOPED_TRACE(c.caption);
    const engine::Widget& widget = control(c.caption);
    EXPECT_EQ(widget.rect, c.rect);
    EXPECT_EQ(widget.style.name, c.style);
    EXPECT_EQ(widget.style.effectiveFontSize(), 50) << "every button";
  }
  EXPECT_EQ(control("ALPHA").backgroundColor, engine::colors::black);
  EXPECT_EQ(control("BETA").contentColor, engine::colors::black);
  EXPECT_EQ(control("Logout").backgroundColor, engine::colors::clear);
  EXPECT_EQ(control("Clear Cache").style.alignment, engine::TextAnchor::middleLeft);
  EXPECT_EQ(control(kAccountInfoIcon).kind, engine::Widget::Kind::imageButton);

  // The label is found by position, not by caption: it has to stay the first widget the scene
  // draws. Its height is floor(1334 / 14) = 95.
  const engine::Widget& info = game().gui().lastFrame().front();
  EXPECT_EQ(info.kind, engine::Widget::Kind::label);
  EXPECT_EQ(info.rect, (engine::Rect{0, H * 0.31f, W, std::floor(H / 14)}));
  EXPECT_EQ(info.style.effectiveFontSize(), 35);
  EXPECT_EQ(info.style.textColor, engine::colors::red);
  EXPECT_EQ(info.contentColor, engine::colors::red);
  EXPECT_EQ(info.style.alignment, engine::TextAnchor::upperCenter);
}

// infoTextFrom needs no scene, so the exact result is checked first. The two tags vanish but white
// space stays: the leading blanks survive, and the asset's own line end plus the one before the
// closing sentence give the empty line. After that the real asset is checked in the running scene
// and in the label.
TEST_F(SamplePanel, TheInfoTextIsTheAssetsTextWithoutItsMarkupBetweenTheFixedParts) {
  EXPECT_EQ(SampleMainScene::infoTextFrom("  <b>Quarry</b> news\n"),
            "Tolvex SDK sample\n  Quarry news\n\nTap a row to try a feature.");
  startPanel();
  ASSERT_TRUE(scene().infoText());
  EXPECT_THAT(*scene().infoText(), HasSubstr("Crystal Quarry"));
  EXPECT_THAT(*scene().infoText(), ::testing::Not(HasSubstr("<b>")));
  EXPECT_EQ(game().gui().lastFrame().front().text, *scene().infoText());
}

// Spells out the start instead of using startPanel, because the two files have to be removed after
// the copy and before the scene is entered.
TEST_F(SamplePanel, WithoutTheInfoAssetTheInfoTextStaysUnset) {
  useSampleResources();
  std::filesystem::remove(resourcesFolder() / "SampleInfo.txt");
  std::filesystem::remove(resourcesFolder() / "account-info.png");
  startHost();
  startEngine();
  enterScene(kMainSceneName);
  EXPECT_EQ(scene().infoText(), std::nullopt);
  // An unset text still draws the label, just empty, so the label keeps its place at the front of
  // the frame.
  EXPECT_EQ(game().gui().lastFrame().front().text, "");
  EXPECT_TRUE(consoleHas("No image account-info in the resources."));
  EXPECT_EQ(control(kAccountInfoIcon).kind, engine::Widget::Kind::imageButton) << "drawn all the same";
}

// One start of the scene with a given cached mode. 99 can mark "nothing" because the modes are -1,
// 0 and 1.
struct FirstFrameCase {
  const char* name;
  int cached;  // what the bridge caches before the scene starts; 99: nothing
  const char* selected;
  const char* cachedAfter;
};

// The settings ask for real, yet the first row ends in ALPHA, which shows that the selection comes
// from the bridge's cache and not from the asset. The first frame also writes its choice back, so
// the empty cache holds ALPHA afterwards.
TEST_F(SamplePanel, TheFirstFrameSelectsTheCachedModeWhateverTheSettingsSay) {
  useSampleResources();
  writeResource("TolvexSettings.json", R"({"gameKey": "10001", "serviceMode": "real"})");
  startHost();
  startEngine();
  // "nothing cached" has to stay the first row: the rows share one process and one bridge, and
  // each start leaves a mode in the cache.
  for (const FirstFrameCase& c :
       {FirstFrameCase{"nothing cached", 99, "ALPHA", "ALPHA"}, FirstFrameCase{"beta", 0, "BETA", "BETA"},
        FirstFrameCase{"real", 1, "REAL", "REAL"}, FirstFrameCase{"alpha", -1, "ALPHA", "ALPHA"}}) {
    SCOPED_TRACE(c.name);
    if (c.cached != 99) iosSetServiceMode(c.cached);
    // Loading the scene under the same name starts it again, which gives each row a first frame of
    // its own.
    enterScene(kMainSceneName);
    frames(1);
    EXPECT_EQ(control(c.selected).style.name, "selected");
    EXPECT_EQ(scene().selectedMode(), TolvexBridge::serviceModeFromName(c.selected));
    EXPECT_EQ(cachedMode(), c.cachedAfter);
  }
}

TEST_F(SamplePanel, AModeButtonTakesTheSelectionAndCachesItsMode) {
  startPanel();
  tap("BETA");
  // tap() has run the frame that takes the tap; one more frame draws the buttons with the new
  // selection.
  frames(1);
  EXPECT_EQ(control("BETA").style.name, "selected");
  EXPECT_EQ(control("ALPHA").style.name, "normal");
  EXPECT_EQ(cachedMode(), "BETA");
  EXPECT_TRUE(consoleHas("BETA"));
  tap("REAL");
  frames(1);
  EXPECT_EQ(scene().selectedMode(), 1);
  EXPECT_EQ(cachedMode(), "REAL");
}

// The letter case tells who wrote the cache last: clearing leaves "alpha", while the scene's first
// frame writes the button's caption, "ALPHA".
TEST_F(SamplePanel, AfterTheCacheIsClearedTheNextStartSelectsAlpha) {
  startPanel();
  tap("BETA");
  tap("Clear Cache");
  ASSERT_TRUE(runUntil([] { return !alertMessages().empty(); }));
  EXPECT_THAT(alertMessages(), ElementsAre("모든 케시 데이터 삭제 완료"));
  EXPECT_EQ(cachedMode(), "alpha");
  enterScene(kMainSceneName);
  frames(1);
  EXPECT_EQ(control("ALPHA").style.name, "selected");
  EXPECT_EQ(cachedMode(), "ALPHA");
}

// A row of the panel and the traces its tap leaves. A null screen or alert means that the test
// does not look for one, not that none may appear.
struct RowCase {
  const char* caption;
  const char* screen;   // presented after the tap, or null
  const char* alert;    // an alert's message holds it, or null
  const char* logLine;  // the SDK log holds it, or null
};

TEST_F(SamplePanel, EachRowWritesItsLabelAndCallsItsBridgeFunction) {
  startPanel();
  for (const RowCase& c : {
           RowCase{"Log Viewer", "LogViewer", nullptr, "[TolvexBridge] ShowLogViewer"},
           RowCase{"Banner Test", "BannerTestView", nullptr, "[TolvexBridge] ShowBannerTestPopup"},
           RowCase{
               "Local Push", nullptr, "A local notification is on its way",
               "[TolvexBridge] SendLocalPushNotification - delay : 5, message : Your crystals are ready to collect."},
           RowCase{"Support", nullptr, nullptr, "[TolvexBridge] ShowSupportView"},
           RowCase{"Terms", nullptr, nullptr, "[TolvexBridge] ShowAgreementView"},
       }) {
    SCOPED_TRACE(c.caption);
    // Remembers how much the console held, so that the caption has to be written by this tap and
    // not by an earlier one.
    const std::size_t mark = game().console().written();
    tap(c.caption);
    EXPECT_TRUE(game().console().contains(c.caption, mark));
    EXPECT_THAT(sdkLog(), HasSubstr(c.logLine));
    if (c.screen) {
      ASSERT_TRUE(runUntil([&c] {
        const auto screens = presentedScreens();
        // The elements are std::string, so find compares the text with c.screen and not the
        // pointers.
        return std::find(screens.begin(), screens.end(), c.screen) != screens.end();
      }));
      // Closes the screen through its own close action and waits until none is left, so the next
      // row starts from the bare panel.
      tolvex_headless_press(c.screen, "pushClose:");
      ASSERT_TRUE(runUntil([] { return presentedScreens().empty(); }));
    }
    if (c.alert) {
      ASSERT_TRUE(runUntil([] { return !alertMessages().empty(); }));
      EXPECT_THAT(alertMessages().back(), HasSubstr(c.alert));
      // Pressed so that the alert does not stay open over the rows that follow.
      tolvex_headless_alert_press("OK");
    }
  }
}

// The observer records the messages as the engine passes them on. ElementsAre accepts exactly one,
// so a success message beside the failure would be noticed as well.
TEST_F(SamplePanel, LogoutWithNobodySignedInEndsInItsFailureMessage) {
  startPanel();
  std::vector<std::string> methods;
  game().setMessageObserver([&methods](const engine::Message& message) { methods.push_back(message.method); });
  tap("Logout");
  ASSERT_TRUE(runUntil([&methods] { return !methods.empty(); }));
  EXPECT_THAT(methods, ElementsAre("didFailedLogout"));
  EXPECT_TRUE(consoleHas("TolvexEventListener - didFailedLogout"));
  EXPECT_THAT(alertMessages(), IsEmpty()) << "the main scene does not answer it";
}

// A message as the SDK would send it, and the full text of the alert expected in answer.
struct AnswerCase {
  const char* method;
  const char* text;
  const char* alert;  // null: no alert
};

// The messages as the engine delivers them; the alerts the main scene answers with.
TEST_F(SamplePanel, TheSubscriptionsAnswerWithTheirAlerts) {
  startPanel();
  for (const AnswerCase& c : {
           AnswerCase{"didFailedLogin", "-1000", "Sign-in failed, code -1000"},
           AnswerCase{"didFinishedBilling", "0", "Purchase finished, code 0"},
           AnswerCase{"didFinishedLogout", "", "Signed out."},
           AnswerCase{"didAgreedTerms", "", "Thank you for agreeing to the terms."},
           AnswerCase{"didReceivePushUrl", "https://example.test/news", "Push link : https://example.test/news"},
           AnswerCase{"didReceivedBannerLink", "  game://shop ", "Banner link :   game://shop"},
           AnswerCase{"didFinishedBanner", "main", nullptr},
           // Nobody is signed in: the cleared record has no account.
           AnswerCase{"didFinishedLogin", "", "Signed in\nprovider : 1\nid : \nplatformUID :"},
           AnswerCase{"didFinishedGetAccountLinkStatus", "",
                      "Linked accounts\nplatformUID : \nfacebookID : \ngooglePlusID :"},
       }) {
    SCOPED_TRACE(c.method);
    game().post({"TolvexListener", c.method, c.text});
    frames(2);
    const auto alerts = alertMessages();
    if (c.alert) {
      EXPECT_THAT(alerts, ElementsAre(c.alert));
      // Each row expects exactly one open alert, so this one has to be gone before the next
      // message is posted.
      tolvex_headless_alert_press("OK");
      frames(1);
    } else {
      EXPECT_THAT(alerts, IsEmpty());
    }
  }
  // The finished banner raises no alert; a console line is its trace.
  EXPECT_TRUE(consoleHas("SampleMainScene - banner closed"));
}

}  // namespace
}  // namespace sample::testing
