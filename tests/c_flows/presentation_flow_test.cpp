// Screens asked for while others are up, through the C functions alone
// against the sandbox's banners and pages: banner sequences one after the
// other, each ending with its own message; the terms, support, login and logo
// waiting for the banner before them; the next screen opened from each
// finishing message; and every flow ending even when no screen can be made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "flow_env.h"

namespace tolvex::bridgetest {
namespace {

using ::testing::ElementsAre;

struct Layout {
  const char* container;
  const char* web;
};
constexpr std::array<Layout, 4> kLayouts{{{"viewSlideTop", "webSlideTop"},
                                          {"viewSlideBottom", "webSlideBottom"},
                                          {"viewBigBasic", "webBigBasic"},
                                          {"viewBigFull", "webBigFull"}}};

class PresentationThroughC : public FlowTest {
 protected:
  // The page of the banner revealed now ("gems-portrait"); empty when none is.
  static std::string revealedPage() {
    for (const Layout& layout : kLayouts) {
      const nlohmann::json container = control("BannerView", layout.container);
      const nlohmann::json web = control("BannerView", layout.web);
      if (!container.is_object() || container["hidden"].get<bool>() || !web.is_object()) continue;
      if (web["webView"].value("state", "") != "loaded") continue;
      const std::string url = web["webView"].value("url", "");
      const auto name = url.substr(url.rfind('/') + 1);
      return name.substr(0, name.rfind(".html"));
    }
    return {};
  }

  // Waits for a banner to be revealed and at rest, closes it as the player
  // would, and answers its page.
  static std::string closeTheBanner() {
    std::string page;
    if (!pumpUntil([&] { return !(page = revealedPage()).empty(); })) return "(none revealed)";
    tolvex_host_run_for(0.6);
    if (tolvex_headless_press("BannerView", "pushCloseBanner:") != 0) return "(no close)";
    pumpUntil([&] { return revealedPage() != page; });
    return page;
  }

  static std::vector<std::string> waiting() {
    std::vector<std::string> identifiers;
    const nlohmann::json shown = state();
    for (const auto& screen : shown["waiting"]) identifiers.push_back(screen["identifier"]);
    return identifiers;
  }

  static std::string onTheRoot() {
    const nlohmann::json shown = state();
    for (const auto& screen : shown["screens"]) {
      if (screen["presentedBy"] == "GameRoot") return screen["identifier"];
    }
    return {};
  }

  [[nodiscard]] std::vector<std::string> methods() const {
    std::vector<std::string> names;
    for (const Message& message : messages) names.push_back(message.method + ":" + message.text);
    return names;
  }
};

TEST_F(PresentationThroughC, ThreeBannerSequencesAskedTogetherEachShowTheirBannersAndEndWithTheirOwnMessage) {
  iosShowBanner("main");
  iosShowBanner("shop");
  iosShowBanner("ingame");
  EXPECT_EQ(closeTheBanner(), "news-top-portrait");
  EXPECT_EQ(closeTheBanner(), "gems-portrait");
  ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
  EXPECT_THAT(methods(), ElementsAre("didFinishedBanner:main"));
  EXPECT_EQ(closeTheBanner(), "sale-portrait");
  EXPECT_EQ(closeTheBanner(), "shop-strip-portrait");
  // ingame: a strip, then one whose page is missing, passed over.
  EXPECT_EQ(closeTheBanner(), "tip-portrait");
  ASSERT_TRUE(pumpUntil([&] { return messages.size() == 3; })) << logText();
  EXPECT_THAT(methods(), ElementsAre("didFinishedBanner:main", "didFinishedBanner:shop", "didFinishedBanner:ingame"));
  EXPECT_FALSE(screen("BannerView").has_value());
  std::vector<std::string> codes;
  for (const auto& body : sandbox->receivedBodies("/Promotion/Info.aspx")) codes.push_back(body["pCode"]);
  EXPECT_THAT(codes, ElementsAre("main", "shop", "ingame")) << "each asked for once the one before has ended";
}

TEST_F(PresentationThroughC, ScreensAskedWhileABannerIsUpComeAfterItAndTheNextOpensFromEachMessage) {
  iosShowBanner("login");  // a big banner, then a full-screen one
  ASSERT_TRUE(pumpUntil([] { return !revealedPage().empty(); })) << logText();
  iosShowAgreementView();
  iosShowSupportView();
  iosShowLoginPopup();
  EXPECT_EQ(onTheRoot(), "BannerView");
  EXPECT_THAT(waiting(), ElementsAre("AgreementView", "SupportView", "LoginView"));

  EXPECT_EQ(closeTheBanner(), "welcome-portrait");
  EXPECT_EQ(onTheRoot(), "AgreementView");
  EXPECT_THAT(waiting(), ElementsAre("SupportView", "LoginView", "BannerView")) << "the next banner comes behind";
  ASSERT_EQ(tolvex_headless_press("AgreementView", "pushSelectAll:"), 0);
  ASSERT_EQ(tolvex_headless_press("AgreementView", "pushAgree:"), 0);
  ASSERT_TRUE(waitForMessage("didAgreedTerms"));
  EXPECT_EQ(onTheRoot(), "SupportView");
  ASSERT_EQ(tolvex_headless_web_navigate("SupportView", "webviewMain", "close:"), 1);
  EXPECT_EQ(onTheRoot(), "LoginView");
  ASSERT_EQ(tolvex_headless_press("LoginView", "pushClose:"), 0);

  // The last banner's message opens the logo, whose message opens the support page.
  onMessage = [](const Message& message) {
    if (message.method == "didFinishedBanner") iosShowLogoPopup(false);
    if (message.method == "didFinishedShowLogo") iosShowSupportView();
  };
  EXPECT_EQ(closeTheBanner(), "season-portrait");
  ASSERT_TRUE(waitForMessage("didFinishedBanner"));
  EXPECT_EQ(onTheRoot(), "LogoView");
  ASSERT_TRUE(waitForMessage("didFinishedShowLogo", 10));
  EXPECT_EQ(onTheRoot(), "SupportView");
  EXPECT_THAT(methods(), ElementsAre("didAgreedTerms:", "didFinishedBanner:login", "didFinishedShowLogo:"));
}

// A game whose screen definitions lost the SDK's screens (the host does not
// start without any definitions at all).
class NoScreensThroughC : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    writeFile("broken/Views.json", R"({"GameMenu": {"controls": []}, "LogoView": "not a definition"})");
    extraSettings["resourcesDir"] = (directory() / "broken").string();
    startHost(true);
  }
};

TEST_F(NoScreensThroughC, EveryFlowStillEndsAndTheTermsSayWhyNoAgreementCame) {
  iosShowLogoPopup(false);
  ASSERT_TRUE(waitForMessage("didFinishedShowLogo", 2)) << "at once: the game does not wait for good";
  iosShowBanner("main");
  ASSERT_TRUE(waitForMessage("didFinishedBanner")) << logText();
  EXPECT_EQ(messages.back().text, "main");
  iosShowAgreementView();
  iosShowAccountInfo();
  iosShowBannerTestPopup();
  tolvex_host_run_for(0.2);
  EXPECT_EQ(messages.size(), 2U) << "no agreement is made up";
  const std::string log = logText();
  EXPECT_NE(log.find("[createScreen] the screen \"LogoView\" cannot be made: \"Views.json\" has no usable definition "
                     "\"LogoView\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[createScreen] the screen \"AgreementView\" cannot be made"), std::string::npos);
  EXPECT_NE(log.find("[showAgreementView] the terms are not shown: the player has not agreed, and no didAgreedTerms "
                     "follows."),
            std::string::npos);
  EXPECT_TRUE(state()["screens"].empty());
  EXPECT_TRUE(state()["waiting"].empty());
}

}  // namespace
}  // namespace tolvex::bridgetest
