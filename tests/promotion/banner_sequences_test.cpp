// Banner sequences beside each other and beside the SDK's other screens,
// through the C++ delegate: sequences asked for while one runs come after it,
// each with its own event; screens asked for while a banner is up come when it
// has gone; and each finishing event comes once its screen has left the root,
// so that the game can open the next screen from inside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "banner_env.h"
#include "promotion/TolvexPromotion.h"

namespace tolvex::bannertest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class BannerSequencesTest : public BannerTest {
 protected:
  // The tracing delegate with some of its events changed.
  void changeDelegate(const std::function<void(TolvexSDKDelegate& events)>& change) {
    auto events = std::make_shared<TolvexSDKDelegate>(*tracingDelegate());
    change(*events);
    TolvexSDK::setDelgate(events);
  }

  // The codes the service was asked for, in order.
  [[nodiscard]] std::vector<std::string> codesAsked() const {
    std::vector<std::string> codes;
    for (const auto& body : bodiesFor("/Promotion/Info.aspx")) codes.push_back(body.value("pCode", ""));
    return codes;
  }

  // Pumps until the banner screen shows the banner of that id.
  bool waitForBanner(const std::string& id) {
    const std::string page = service->baseURL() + "/pages/" + id + ".html";
    return pumpUntil([&] {
      const auto page_ = loadingPage();
      return page_ && page_->currentURL() == page;
    });
  }

  // Reveals the big banner shown now and closes it as the player would.
  void closeBanner() {
    loadAndReveal();
    advance(0.5);  // at rest: a close is taken now
    const auto screen = bannerScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->press("pushCloseBanner:"));
  }

  [[nodiscard]] std::vector<std::string> waiting() {
    std::vector<std::string> identifiers;
    for (const auto& screen : host().screenHost().waitingScreens()) identifiers.push_back(screen->identifier());
    return identifiers;
  }

  [[nodiscard]] std::string onTheRoot() {
    const auto shown = host().screenHost().presentedBy(root());
    return shown ? shown->identifier() : std::string();
  }

  void agreeToTheTerms() {
    const auto terms = host().screenHost().findPresented("AgreementView");
    ASSERT_NE(terms, nullptr);
    ASSERT_TRUE(terms->press("pushSelectAll:"));
    ASSERT_TRUE(terms->press("pushAgree:"));
  }
};

TEST_F(BannerSequencesTest, TwoSequencesAskedTogetherShowTheirOwnBannersOneAfterTheOther) {
  answerBannersFor("main", {{.id = "11", .type = "2", .location = "C"}});
  answerBannersFor("shop", {{.id = "21", .type = "2", .location = "C"}, {.id = "22", .type = "2", .location = "F"}});
  TolvexSDK::ShowBanner("main");
  TolvexSDK::ShowBanner("shop");
  ASSERT_TRUE(waitForBanner("11"));
  EXPECT_THAT(codesAsked(), ElementsAre("main")) << "the second waits for the first to end";
  EXPECT_THAT(TolvexPromotion::waitingCodes(), ElementsAre("shop"));

  closeBanner();
  EXPECT_THAT(trace, ElementsAre("didFinishedBanner:main"));
  ASSERT_TRUE(waitForBanner("21"));
  EXPECT_THAT(codesAsked(), ElementsAre("main", "shop"));
  closeBanner();
  ASSERT_TRUE(waitForBanner("22"));
  EXPECT_THAT(trace, ElementsAre("didFinishedBanner:main")) << "shop has a banner left";
  closeBanner();
  EXPECT_THAT(trace, ElementsAre("didFinishedBanner:main", "didFinishedBanner:shop"));
  EXPECT_EQ(bannerScreen(), nullptr);
  EXPECT_THAT(TolvexPromotion::waitingCodes(), IsEmpty());
}

TEST_F(BannerSequencesTest, ThreeSequencesAndOneAskedFromInsideAnEventEndInTheOrderAsked) {
  answerBannersFor("main", {{.id = "11", .type = "2", .location = "C"}});
  answerBannersFor("login", {});  // nothing to show: it ends at once, in its turn
  answerBannersFor("shop", {{.id = "21", .type = "2", .location = "F"}});
  answerBannersFor("ingame", {{.id = "31", .type = "2", .location = "C"}});
  changeDelegate([this](TolvexSDKDelegate& events) {
    events.didFinishedBanner = [this](const std::string& code) {
      trace.push_back("didFinishedBanner:" + code);
      if (code == "main") TolvexSDK::ShowBanner("ingame");
    };
  });
  TolvexSDK::ShowBanner("main");
  TolvexSDK::ShowBanner("login");
  TolvexSDK::ShowBanner("shop");
  ASSERT_TRUE(waitForBanner("11"));
  closeBanner();
  EXPECT_THAT(TolvexPromotion::waitingCodes(), ElementsAre("shop", "ingame")) << "login is being asked for";
  ASSERT_TRUE(waitForBanner("21"));
  EXPECT_THAT(trace, ElementsAre("didFinishedBanner:main", "didFinishedBanner:login"));
  closeBanner();
  ASSERT_TRUE(waitForBanner("31"));
  closeBanner();
  EXPECT_THAT(trace, ElementsAre("didFinishedBanner:main", "didFinishedBanner:login", "didFinishedBanner:shop",
                                 "didFinishedBanner:ingame"));
  EXPECT_THAT(codesAsked(), ElementsAre("main", "login", "shop", "ingame"));
}

TEST_F(BannerSequencesTest, ScreensAskedWhileABannerIsUpComeAfterItInTheOrderAsked) {
  answerBannersFor("main", {{.id = "11", .type = "2", .location = "C"}, {.id = "12", .type = "2", .location = "C"}});
  ASSERT_TRUE(showBanners("main"));
  TolvexSDK::ShowAgreementView();
  TolvexSDK::ShowSupportView();
  TolvexSDK::ShowLoginPopup();
  TolvexSDK::ShowLogoPopup(false);
  EXPECT_EQ(onTheRoot(), "BannerView");
  EXPECT_THAT(waiting(), ElementsAre("AgreementView", "SupportView", "LoginView", "LogoView"));

  // The next banner is asked for once the first has gone: behind the others.
  closeBanner();
  EXPECT_EQ(onTheRoot(), "AgreementView");
  EXPECT_THAT(waiting(), ElementsAre("SupportView", "LoginView", "LogoView", "BannerView"));
  agreeToTheTerms();
  EXPECT_THAT(trace, ElementsAre("didAgreedTerms"));
  ASSERT_EQ(onTheRoot(), "SupportView");
  EXPECT_FALSE(host().screenHost().findPresented("SupportView")->webView("webviewMain")->navigate("close:"));
  ASSERT_EQ(onTheRoot(), "LoginView");
  ASSERT_TRUE(host().screenHost().findPresented("LoginView")->press("pushClose:"));
  ASSERT_EQ(onTheRoot(), "LogoView");
  advance(3.5);  // the logo's time runs from when it is shown
  EXPECT_THAT(trace, ElementsAre("didAgreedTerms", "didFinishedShowLogo"));
  ASSERT_EQ(onTheRoot(), "BannerView");
  ASSERT_TRUE(waitForBanner("12"));
  closeBanner();
  EXPECT_THAT(trace, ElementsAre("didAgreedTerms", "didFinishedShowLogo", "didFinishedBanner:main"));
  EXPECT_EQ(onTheRoot(), "");
  EXPECT_THAT(waiting(), IsEmpty());
}

TEST_F(BannerSequencesTest, TheNextScreenOpensOnTheRootFromInsideEachFinishingEvent) {
  answerBannersFor("main", {{.id = "11", .type = "2", .location = "C"}});
  // What the root shows right after each event opened the next screen.
  std::vector<std::string> shownFromInside;
  changeDelegate([&](TolvexSDKDelegate& events) {
    events.didFinishedShowLogo = [&] {
      TolvexSDK::ShowAgreementView();
      shownFromInside.push_back(onTheRoot());
    };
    events.didAgreedTerms = [&] {
      TolvexSDK::ShowLoginPopup();
      shownFromInside.push_back(onTheRoot());
    };
    events.didFinishedBanner = [&](const std::string&) {
      TolvexSDK::ShowSupportView();
      shownFromInside.push_back(onTheRoot());
    };
  });
  TolvexSDK::ShowLogoPopup(false);
  advance(3.5);
  agreeToTheTerms();
  ASSERT_TRUE(host().screenHost().findPresented("LoginView")->press("pushClose:"));
  ASSERT_TRUE(showBanners("main"));
  closeBanner();
  EXPECT_THAT(shownFromInside, ElementsAre("AgreementView", "LoginView", "SupportView"))
      << "each presented at once, from inside the event that ended the screen before";
  EXPECT_THAT(waiting(), IsEmpty());
}

}  // namespace
}  // namespace tolvex::bannertest
