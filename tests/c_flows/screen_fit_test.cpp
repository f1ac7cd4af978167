// Every SDK screen in windows from a phone held sideways to 4K, through the
// C functions alone: each control a player must touch lies inside the
// window, large enough to touch, apart from the others; what scrolls can be
// scrolled to, and what ends the screen never scrolls away.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <set>

#include "case_name.h"
#include "flow_env.h"
#include "screen_box.h"

namespace tolvex::bridgetest {
namespace {

struct Window {
  double width;
  double height;
  double scale;
};

// Landscape and portrait, small to large; the scale changes no point.
constexpr std::array<Window, 9> kWindows{{{480, 320, 1},
                                          {320, 480, 2},
                                          {844, 390, 3},
                                          {390, 844, 1},
                                          {1024, 768, 2},
                                          {768, 1024, 1},
                                          {1920, 1080, 2},
                                          {3840, 2160, 1},
                                          {2160, 3840, 3}}};
constexpr double kSmallestTouch = 32;
// The actions that end a screen: they never scroll out of view.
const std::set<std::string> kEndingActions{"pushClose:", "pushAgree:", "pushCancel:", "pushBuy:", "pushCloseBanner:"};

// Rounding of sums of shares and points.
constexpr double kSlack = 0.01;

using tolvex::testing::ScreenBox;

ScreenBox boxOf(const nlohmann::json& frame) {
  return {frame[0].get<double>(), frame[1].get<double>(), frame[2].get<double>(), frame[3].get<double>()};
}

struct ScreenCase {
  const char* name;
  const char* screen;
  // Brings the screen up (a FlowTest member that may wait and assert).
  void (*show)(class ScreenFit& test);
};

class ScreenFit : public FlowTest, public ::testing::WithParamInterface<ScreenCase> {
 public:
  using FlowTest::waitForScreen;
  using BridgeTest::logText;

  void SetUp() override {
    BridgeTest::SetUp();
    // One banner of each layout, each staying until it is closed.
    nlohmann::json seed = nlohmann::json::parse(std::ifstream(tolvex::testing::defaultSeedPath()));
    const auto placement = [](const char* code, const char* type, const char* location, const char* page) {
      return nlohmann::json{{"gameKey", "10001"},
                            {"code", code},
                            {"banners",
                             {{{"id", std::string("90") + code},
                               {"type", type},
                               {"direction", "V"},
                               {"location", location},
                               {"showSec", "0"},
                               {"oneday", "1"},
                               {"page", page}}}}};
    };
    seed["bannerPlacements"] = {placement("1", "1", "T", "news-top-portrait"), placement("2", "1", "B", "tip-portrait"),
                                placement("3", "2", "C", "gems-portrait"), placement("4", "2", "F", "sale-portrait")};
    sandboxOptions.seedPath = writeFile("seed.json", seed.dump()).string();
    extraSettings["storeCatalog"] = writeFile("catalog.json", R"({"products": [
      {"identifier": "com.example.gems100", "price": "1.99", "currency": "USD", "title": "100 gems"}]})")
                                        .string();
    extraSettings["storeReceiptKey"] = "fit";
    startHost(true);
  }

  static int press(const std::string& screenName, const std::string& action) {
    return tolvex_headless_press(screenName.c_str(), action.c_str());
  }
  // A banner of that placement revealed and come to rest.
  void showBanner(const char* code, const std::string& container) {
    iosShowBanner(code);
    ASSERT_TRUE(waitForScreen("BannerView")) << logText();
    ASSERT_TRUE(pumpUntil([&] {
      const nlohmann::json shown = control("BannerView", container);
      return shown.is_object() && !shown["hidden"].get<bool>() && !shown.contains("animatingTo");
    })) << logText();
  }
  // The page of the screen's web view fails, so that its own close control shows.
  void failPage(const char* screenName) {
    ASSERT_TRUE(waitForScreen(screenName));
    EXPECT_EQ(waitForPage(screenName, "webviewMain"), "loaded") << logText();
    ASSERT_EQ(tolvex_headless_web_navigate(screenName, "webviewMain", (sandbox->baseURL() + "/no/such/page").c_str()), 0);
    ASSERT_EQ(waitForPage(screenName, "webviewMain"), "failed");
  }
  void buyable() {
    signInAsGuest();
    iosPurchaseItem("com.example.gems100");
  }
};

// The control and the controls it lies in, innermost first.
std::vector<std::string> lineOf(const nlohmann::json& controls, const std::string& name) {
  std::vector<std::string> line{name};
  while (controls[line.back()].contains("parent")) line.push_back(controls[line.back()]["parent"].get<std::string>());
  return line;
}

// Where a control can be touched as the screen is scrolled now: its frame
// cut by the window and by every control it lies in.
ScreenBox touchable(const nlohmann::json& controls, const std::string& name, const ScreenBox& window) {
  ScreenBox area = boxOf(controls[name]["windowFrame"]).clippedTo(window);
  for (const std::string& around : lineOf(controls, name)) {
    if (around != name) area = area.clippedTo(boxOf(controls[around]["windowFrame"]));
  }
  return area;
}

std::string scrollAround(const nlohmann::json& controls, const std::string& name) {
  for (const std::string& around : lineOf(controls, name)) {
    if (around != name && controls[around]["kind"] == "scroll") return around;
  }
  return {};
}

TEST_P(ScreenFit, EveryControlToTouchLiesInTheWindowLargeEnoughAtEverySize) {
  const ScreenCase& screenCase = GetParam();
  screenCase.show(*this);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(screen(screenCase.screen).has_value()) << logText();
  for (const Window& size : kWindows) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << " points, scale " << size.scale);
    ASSERT_EQ(tolvex_headless_set_window_size(size.width, size.height, size.scale), 0);
    tolvex_host_run_for(0.05);  // what the turn sets off
    const nlohmann::json window = state()["window"];
    EXPECT_EQ(window["size"], nlohmann::json({size.width, size.height}));
    EXPECT_EQ(window["scale"], size.scale);
    const ScreenBox windowBox{0, 0, size.width, size.height};

    const nlohmann::json controls = (*screen(screenCase.screen))["controls"];
    std::vector<std::string> touchables;
    for (const auto& [name, shown] : controls.items()) {
      if (shown.contains("action") && !shown["hidden"].get<bool>()) touchables.push_back(name);
    }
    ASSERT_FALSE(touchables.empty()) << "nothing to touch on " << screenCase.screen;

    // As it opens: nothing to touch lies over another.
    for (std::size_t i = 0; i < touchables.size(); ++i) {
      for (std::size_t j = i + 1; j < touchables.size(); ++j) {
        EXPECT_FALSE(touchable(controls, touchables[i], windowBox).overlaps(touchable(controls, touchables[j], windowBox), kSlack))
            << touchables[i] << " " << touchable(controls, touchables[i], windowBox) << " and " << touchables[j] << " "
            << touchable(controls, touchables[j], windowBox);
      }
    }
    for (const std::string& name : touchables) {
      SCOPED_TRACE(name);
      const std::string scroll = scrollAround(controls, name);
      if (kEndingActions.count(controls[name]["action"].get<std::string>())) {
        EXPECT_EQ(scroll, "") << "what ends the screen must not scroll out of view";
      }
      nlohmann::json now = controls;
      if (!scroll.empty()) {
        // Scrolled as far as needed to bring the control's foot into view.
        const ScreenBox viewport = boxOf(controls[scroll]["frame"]);
        const ScreenBox inContent = boxOf(controls[name]["frame"]);
        ASSERT_EQ(tolvex_headless_set_scroll_offset(screenCase.screen, scroll.c_str(), 0,
                                                    std::max(0.0, inContent.bottom() - viewport.height)),
                  0);
        now = (*screen(screenCase.screen))["controls"];
      }
      const ScreenBox frame = boxOf(now[name]["windowFrame"]);
      EXPECT_TRUE(frame.inside(touchable(now, name, windowBox), kSlack)) << frame << " is cut to " << touchable(now, name, windowBox);
      EXPECT_TRUE(frame.inside(windowBox, kSlack)) << frame;
      EXPECT_GE(frame.width, kSmallestTouch) << frame;
      EXPECT_GE(frame.height, kSmallestTouch) << frame;
      if (!scroll.empty()) {
        ASSERT_EQ(tolvex_headless_set_scroll_offset(screenCase.screen, scroll.c_str(), 0, 0), 0);
      }
    }

    // Scrolling only where the window is too small for the content.
    if (size.width >= 390 && size.height >= 390) {
      for (const auto& [name, shown] : controls.items()) {
        if (shown["kind"] == "scroll" && !shown["hidden"].get<bool>()) {
          EXPECT_EQ(shown["contentSize"][1], shown["frame"][3]) << name << " scrolls in a window with room";
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenFit,
    ::testing::Values(
        ScreenCase{"login", "LoginView", [](ScreenFit&) { iosShowLoginPopup(); }},
        ScreenCase{"accountInfo", "AccountInfo", [](ScreenFit&) { iosShowAccountInfo(); }},
        ScreenCase{"accountLink", "AccountLink",
                   [](ScreenFit&) {
                     iosShowAccountInfo();
                     ASSERT_EQ(ScreenFit::press("AccountInfo", "pushAccountLink:"), 0);
                   }},
        // Both sets: the portrait one in the upright windows, the landscape one in the others.
        ScreenCase{"terms", "AgreementView", [](ScreenFit&) { iosShowAgreementView(); }},
        ScreenCase{"bannerTest", "BannerTestView", [](ScreenFit&) { iosShowBannerTestPopup(); }},
        ScreenCase{"log", "LogViewer", [](ScreenFit&) { iosShowLogViewer(); }},
        ScreenCase{"support", "SupportView",
                   [](ScreenFit& test) {
                     iosShowSupportView();
                     test.failPage("SupportView");
                   }},
        ScreenCase{"commonPage", "CommonWebView",
                   [](ScreenFit& test) {
                     iosShowAgreementView();
                     ASSERT_TRUE(ScreenFit::waitForScreen("AgreementView"));
                     ASSERT_EQ(ScreenFit::press("AgreementView", "pushText1:"), 0);
                     test.failPage("CommonWebView");
                   }},
        ScreenCase{"topStrip", "BannerView", [](ScreenFit& test) { test.showBanner("1", "viewSlideTop"); }},
        ScreenCase{"bottomStrip", "BannerView", [](ScreenFit& test) { test.showBanner("2", "viewSlideBottom"); }},
        ScreenCase{"bigBanner", "BannerView", [](ScreenFit& test) { test.showBanner("3", "viewBigBasic"); }},
        ScreenCase{"fullScreenBanner", "BannerView", [](ScreenFit& test) { test.showBanner("4", "viewBigFull"); }},
        ScreenCase{"paymentSheet", "StorePayment",
                   [](ScreenFit& test) {
                     test.buyable();
                     ASSERT_TRUE(ScreenFit::waitForScreen("StorePayment")) << ScreenFit::logText();
                   }}),
    testing::CaseName());

}  // namespace
}  // namespace tolvex::bridgetest
