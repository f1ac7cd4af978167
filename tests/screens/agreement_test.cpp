// The terms agreement: the entry check, the ticks and the agree button in
// both control sets, rotation, the full texts, agreeing, and the consent
// request of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include <fmt/format.h>

#include "account/TolvexPlatformAPI.h"
#include "runtime/SdkState.h"
#include "screens_env.h"
#include "support/TolvexSupport.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/TolvexUser.h"
#include "ui/AgreementViewController.h"
#include "util/TolvexUtil.h"

namespace tolvex::screenstest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::DeviceOrientation;
using platform::InterfaceOrientation;

// A tick is read from the image its box shows, so these two names stand for ticked and not ticked
// throughout the tests.
constexpr const char* kCheckOn = "res.bundle/check_on.png";
constexpr const char* kCheckOff = "res.bundle/check_off.png";

// Drives the terms screen on the headless host. The screen has two sets of controls, whose names
// end in V and H; one set is visible at a time, yet both must show the same ticks. Agreeing is
// seen in three places: the cached "agreeterms" entry, the didAgreedTerms event in the trace and
// the night push choice in TolvexSupport. The entry decides whether the next ask shows the screen
// at all, so tests that need the terms again clear it or leave without agreeing.
class AgreementTest : public ScreensTest {
 protected:
  // Gives null when the terms are already agreed, because the ask is then answered without a
  // screen.
  std::shared_ptr<headless::HeadlessScreen> showTerms() {
    TolvexSDK::ShowAgreementView();
    return presented("AgreementView");
  }
  // Whether the visible set's agree button can be pressed, and the other's state agrees.
  bool agreeEnabled(const headless::HeadlessScreen& screen) {
    // An expectation and not an assertion, since the method has to return a value; a mismatch
    // fails the test and the upright set's state is still returned.
    EXPECT_EQ(screen.isEnabled("buttonAgreeAllV"), screen.isEnabled("buttonAgreeAllH")) << "both sets follow the ticks";
    return screen.isEnabled("buttonAgreeAllV");
  }
  // Shows the terms, ticks the two required items and the night push when asked, and agrees.
  bool agreeToFreshTerms(bool nightPush) {
    // The chain stops at the first step that fails, and the two required ticks have to come before
    // the agree button, which is disabled until then. False therefore also covers terms that never
    // appeared.
    const auto screen = showTerms();
    return screen && screen->press("pushCheck1:") && screen->press("pushCheck2:") &&
           (!nightPush || screen->press("pushCheck3:")) && screen->press("pushAgree:");
  }
  std::optional<std::string> storedAgreement() {
    const auto value = TolvexUtil::getCacheData("agreeterms");
    // A missing entry stays apart from an empty one: the first gives no value, the second an empty
    // text, and neither equals the "1" that agreeing stores.
    if (!value) return std::nullopt;
    return TolvexUtil::textValue(*value);
  }
};

TEST_F(AgreementTest, AFreshInstallShowsTheTermsOverTheGameWithNothingTicked) {
  const auto screen = showTerms();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(host().screenHost().presentedBy(root()), screen);
  EXPECT_EQ(screen->presentationStyle(), platform::PresentationStyle::overCurrentContext);
  EXPECT_TRUE(TolvexSupport::sharedInstance().isFirstTime());
  EXPECT_THAT(trace, IsEmpty());
  // The H set is hidden at this point but is checked as well, since a rotation brings it up
  // without opening a new screen.
  for (const char* set : {"V", "H"}) {
    SCOPED_TRACE(set);
    const std::string s = set;
    EXPECT_EQ(screen->text("labelTitle" + s), "Terms of Service");
    EXPECT_EQ(screen->text("labelText1" + s), "I agree to the Terms of Service (required)");
    EXPECT_EQ(screen->text("labelAgreeAll" + s), "Agree");
    for (const char* box : {"buttonCheck1", "buttonCheck2", "buttonCheck3"}) EXPECT_EQ(screen->image(box + s), kCheckOff);
  }
  EXPECT_TRUE(screen->isVisible("viewVertical"));
  EXPECT_FALSE(screen->isVisible("viewHorizontal"));
  EXPECT_FALSE(agreeEnabled(*screen));
  EXPECT_FALSE(screen->press("pushAgree:")) << "a disabled button cannot be pressed";
}

TEST_F(AgreementTest, TheAgreeButtonFollowsTheTwoRequiredTicks) {
  struct Case {
    const char* name;
    std::vector<const char*> presses;
    bool agreeEnabled;
    // Expected ticks of items 1 to 3 in order. The third never affects the agree button.
    std::array<bool, 3> ticks;
  };
  // A single box toggles, while select all only sets. After select all and a press on box 2 the
  // ticks are on, off, on and the button is disabled again; a second select all leaves all three
  // on.
  const std::vector<Case> cases = {
      {"one and two", {"pushCheck1:", "pushCheck2:"}, true, {true, true, false}},
      {"one and three", {"pushCheck1:", "pushCheck3:"}, false, {true, false, true}},
      {"two ticked twice", {"pushCheck1:", "pushCheck2:", "pushCheck2:"}, false, {true, false, false}},
      {"select all", {"pushSelectAll:"}, true, {true, true, true}},
      {"select all, then two cleared", {"pushSelectAll:", "pushCheck2:"}, false, {true, false, true}},
      {"select all never clears", {"pushSelectAll:", "pushSelectAll:"}, true, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto screen = showTerms();
    ASSERT_NE(screen, nullptr);
    for (const char* action : c.presses) ASSERT_TRUE(screen->press(action)) << action;
    EXPECT_EQ(agreeEnabled(*screen), c.agreeEnabled);
    for (std::size_t item = 0; item < 3; ++item) {
      for (const char* set : {"V", "H"}) {
        // The index counts from 0 and the control names from 1, so item 1 in set H is
        // buttonCheck2H. Both sets are compared, not just the visible one.
        EXPECT_EQ(screen->image(fmt::format("buttonCheck{}{}", item + 1, set)), c.ticks[item] ? kCheckOn : kCheckOff)
            << "item " << item + 1 << " of set " << set;
      }
    }
    // Leaves without agreeing, so no entry is stored and the next case gets a screen to work on.
    host().screenHost().dismissPresented(root(), false);
  }
}

TEST_F(AgreementTest, AgreeingStoresTheEntryRaisesTheEventAndKeepsTheNightPushChoice) {
  for (const bool nightPush : {false, true}) {
    SCOPED_TRACE(nightPush);
    // The first pass stores an agreement; without clearing it the second would be answered at once
    // and have no screen to press.
    TolvexUtil::clearCacheData("agreeterms");
    // Starts from the opposite value, so the final check passes only if agreeing really wrote the
    // choice.
    TolvexSupport::sharedInstance().setIsAgreedNightPush(!nightPush);
    trace.clear();
    ASSERT_TRUE(agreeToFreshTerms(nightPush));
    EXPECT_TRUE(logHas(fmt::format("pushAgree - isAgreedNightPush : {}", nightPush ? 1 : 0)));
    EXPECT_EQ(storedAgreement(), "1");
    EXPECT_EQ(presented("AgreementView"), nullptr);
    EXPECT_THAT(trace, ElementsAre("didAgreedTerms"));
    EXPECT_EQ(TolvexSupport::sharedInstance().isAgreedNightPush(), nightPush);
  }
}

// The login runs inside the event handler, so the night push choice has to be in place before
// didAgreedTerms is raised. Were it written afterwards, the request would carry the earlier value.
// The second pass shows this best: it must send 0 although the first left the choice on.
TEST_F(AgreementTest, ALoginMadeFromInsideDidAgreedTermsSendsTheNightPushChoice) {
  for (const bool nightPush : {true, false}) {
    SCOPED_TRACE(nightPush);
    TolvexUtil::clearCacheData("agreeterms");
    const std::size_t logins = bodiesFor("/v1/login.aspx").size();
    // A copy of the tracing delegate, in which only didAgreedTerms is replaced; the other
    // callbacks keep what they had.
    auto events = std::make_shared<TolvexSDKDelegate>(*tracingDelegate());
    events->didAgreedTerms = [] { TolvexSDK::Login(kPlatformGuest); };
    TolvexSDK::setDelgate(events);
    ASSERT_TRUE(agreeToFreshTerms(nightPush));
    advance(2);  // a login without a push token waits that long
    // The requests of earlier passes are still in the list, so the wait is for one more than
    // before and the check below reads the newest.
    ASSERT_TRUE(pumpUntil([&] { return bodiesFor("/v1/login.aspx").size() > logins; }));
    EXPECT_EQ(bodiesFor("/v1/login.aspx").back()["pIsNightPush"], nightPush ? "1" : "0");
  }
}

TEST_F(AgreementTest, TermsAskedForTwiceAreAgreedOnceAndAnsweredTwice) {
  const auto first = showTerms();
  ASSERT_NE(first, nullptr);
  TolvexSDK::ShowAgreementView();  // waits behind the first
  ASSERT_TRUE(first->press("pushCheck1:"));
  ASSERT_TRUE(first->press("pushCheck2:"));
  ASSERT_TRUE(first->press("pushCheck3:"));
  ASSERT_TRUE(first->press("pushAgree:"));
  // One press answers both asks: the first by agreeing, the waiting one because the terms are
  // agreed by the time its turn comes.
  EXPECT_THAT(trace, ElementsAre("didAgreedTerms", "didAgreedTerms"));
  EXPECT_THAT(host().screenHost().presentedScreens(), IsEmpty()) << "not shown again";
  // Answering the second ask must not reset the choice just because it has no screen and no ticks
  // of its own.
  EXPECT_TRUE(TolvexSupport::sharedInstance().isAgreedNightPush()) << "the choice made stays";
}

TEST_F(AgreementTest, TermsTakenAwayUnansweredWithTheScreenBelowThemAreAskedAgain) {
  TolvexSDK::ShowBannerTestPopup();  // the SDK's root while it is up
  const auto below = presented("BannerTestView");
  ASSERT_NE(below, nullptr);
  const auto terms = showTerms();
  ASSERT_NE(terms, nullptr);
  ASSERT_EQ(host().screenHost().presentedBy(below), terms) << host().screenHost().state().dump(1);
  // Closing the lower screen takes the terms along, though nobody agreed or refused. The ask is
  // still open then and must lead to a new screen, not to an event.
  ASSERT_TRUE(below->press("pushClose:"));
  const auto again = presented("AgreementView");
  ASSERT_NE(again, nullptr);
  // The old screen is still held by this test, so its address can't be reused and different
  // pointers do mean a different screen.
  EXPECT_NE(again, terms);
  EXPECT_EQ(host().screenHost().presentedBy(root()), again) << "on the root given back";
  EXPECT_THAT(trace, IsEmpty()) << "no agreement is made up";
  EXPECT_TRUE(logHas("[AgreementViewController] the terms went unanswered; they are asked again."));
}

TEST_F(AgreementTest, OnceAgreedTheNextAskIsAnsweredAtOnceAndTheNightPushStaysOff) {
  auto screen = showTerms();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->press("pushSelectAll:"));
  ASSERT_TRUE(screen->press("pushAgree:"));
  // Lets go of the screen before the restart, so nothing of the first run is kept alive by the
  // test.
  screen.reset();
  restart();  // a later run of the game
  initSDK(kServiceModeAlpha, tracingDelegate());
  // Drops the event of the first run; what is left below comes from the new ask alone.
  trace.clear();
  TolvexSDK::ShowAgreementView();
  EXPECT_THAT(trace, ElementsAre("didAgreedTerms"));
  EXPECT_THAT(host().screenHost().presentedScreens(), IsEmpty());
  EXPECT_FALSE(TolvexSupport::sharedInstance().isFirstTime());
  // Select all had ticked the night push too, yet it is off after the restart: the agreement
  // outlives the run, the choice doesn't.
  EXPECT_FALSE(TolvexSupport::sharedInstance().isAgreedNightPush()) << "memory only";
}

TEST_F(AgreementTest, OnlyAStoredOneCountsAsAgreed) {
  struct Case {
    const char* name;
    // An entry can hold text or a number, and both forms of one have to count as agreed.
    TolvexUtil::CacheValue stored;
    bool agreed;
  };
  // The value must be one, not merely something set: the number 2 and the text "yes" both bring up
  // the terms, just like an empty entry.
  const std::vector<Case> cases = {{"text one", std::string("1"), true},   {"number one", std::int64_t{1}, true},
                                   {"zero", std::string("0"), false},      {"yes", std::string("yes"), false},
                                   {"garbage", std::string("\x01\xff"), false}, {"two", std::int64_t{2}, false},
                                   {"empty", std::string(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TolvexUtil::setCacheData("agreeterms", c.stored);
    trace.clear();
    TolvexSDK::ShowAgreementView();
    // Each ask ends in exactly one of two ways: the screen and no event, or one event and no
    // screen. isFirstTime() has to agree with the outcome.
    EXPECT_EQ(presented("AgreementView") != nullptr, !c.agreed);
    EXPECT_EQ(trace.size(), c.agreed ? 1U : 0U);
    EXPECT_EQ(TolvexSupport::sharedInstance().isFirstTime(), !c.agreed);
    host().screenHost().dismissPresented(root(), false);
  }
}

TEST_F(AgreementTest, TheVisibleSetFollowsTheDeviceOrTheInterfaceWhenLyingFlat) {
  struct Case {
    DeviceOrientation device;
    InterfaceOrientation interface;
    bool landscape;
  };
  // The device's orientation decides, except when it lies flat and has no upright side; then the
  // interface's is used. With the interface in landscapeLeft, faceUp gives the landscape set,
  // while unknown and portraitUpsideDown still give the upright one.
  const std::vector<Case> cases = {
      {DeviceOrientation::portrait, InterfaceOrientation::portrait, false},
      {DeviceOrientation::landscapeLeft, InterfaceOrientation::landscapeRight, true},
      {DeviceOrientation::landscapeRight, InterfaceOrientation::portrait, true},
      {DeviceOrientation::portraitUpsideDown, InterfaceOrientation::landscapeLeft, false},
      {DeviceOrientation::unknown, InterfaceOrientation::landscapeLeft, false},
      {DeviceOrientation::faceUp, InterfaceOrientation::landscapeLeft, true},
      {DeviceOrientation::faceDown, InterfaceOrientation::portrait, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("device {} interface {}", static_cast<int>(c.device), static_cast<int>(c.interface)));
    // Set before the screen opens, so this covers the choice made at the start; turning an open
    // screen is the next test's matter.
    host().screenHost().setOrientation(c.device, c.interface);
    const auto screen = showTerms();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->isVisible("viewHorizontal"), c.landscape);
    EXPECT_EQ(screen->isVisible("viewVertical"), !c.landscape);
    // The doubled bracket belongs to the logged text, and the orientations are logged as their
    // enum numbers.
    EXPECT_TRUE(logHas(fmt::format("[updateOrientation]] - orientation : {}, orientationInterface : {}",
                                   static_cast<int>(c.device), static_cast<int>(c.interface))));
    host().screenHost().dismissPresented(root(), false);
  }
}

TEST_F(AgreementTest, TicksSurviveARotationAndTheOtherSetTakesOver) {
  const auto screen = showTerms();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->press("pushCheck1:"));
  ASSERT_TRUE(screen->press("pushCheck2:"));
  host().screenHost().setOrientation(DeviceOrientation::landscapeLeft, InterfaceOrientation::landscapeRight);
  // The open screen takes up the new orientation only once pending work has run, so the checks
  // have to wait for this.
  settleNow();
  EXPECT_TRUE(screen->isVisible("viewHorizontal"));
  EXPECT_FALSE(screen->isVisible("viewVertical"));
  EXPECT_EQ(screen->image("buttonCheck1H"), kCheckOn);
  EXPECT_EQ(screen->image("buttonCheck3H"), kCheckOff);
  EXPECT_TRUE(agreeEnabled(*screen));
  // The landscape set's own controls take the presses now.
  ASSERT_TRUE(screen->press("pushCheck2:"));
  EXPECT_FALSE(agreeEnabled(*screen));
  // The device now lies flat, so the interface's portrait brings the upright set back.
  host().screenHost().setOrientation(DeviceOrientation::faceUp, InterfaceOrientation::portrait);
  settleNow();
  EXPECT_TRUE(screen->isVisible("viewVertical"));
  // Box 2 was cleared in the landscape set; seeing it cleared here shows that the ticks belong to
  // the screen and not to a set.
  EXPECT_EQ(screen->image("buttonCheck2V"), kCheckOff);
}

TEST_F(AgreementTest, TheFullTextsOpenOverTheTermsAndCloseBackToThem) {
  const auto screen = showTerms();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->press("pushCheck1:"));
  const std::string base = service->baseURL() + "/Service/CSCenter/Type5/View5.aspx?pGameIdx=10001&pLanguage=en-us";
  // The terms type in the address isn't the item's number: item 1 asks for type 1, but item 2 asks
  // for type 3.
  for (const auto& [action, kind] : {std::pair{"pushText1:", 1}, std::pair{"pushText2:", 3}}) {
    SCOPED_TRACE(action);
    ASSERT_TRUE(screen->press(action));
    const auto page = presented("CommonWebView");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(host().screenHost().presentedBy(screen), page) << "over the terms screen";
    // Exactly one address may have been loaded, so a second load of the same page would fail as
    // well.
    EXPECT_THAT(page->webView("webviewMain")->loadedURLs(), ElementsAre(fmt::format("{}&pTermsType={}", base, kind)));
    page->webView("webviewMain")->finishLoading();
    EXPECT_TRUE(page->webView("webviewMain")->navigate(service->baseURL() + "/Service/CSCenter/more.aspx"));
    // navigate() tells whether the page may follow the address. "close:" is taken as a command:
    // the load is turned down and the page closes instead, while the ordinary address above is let
    // through.
    EXPECT_FALSE(page->webView("webviewMain")->navigate("close:"));
    EXPECT_EQ(presented("CommonWebView"), nullptr);
    EXPECT_EQ(presented("AgreementView"), screen);
    EXPECT_EQ(screen->image("buttonCheck1V"), kCheckOn) << "the terms screen's state is unchanged";
  }
  EXPECT_FALSE(screen->press("pushText3:")) << "item 3 has no page";
}

TEST_F(AgreementTest, ValuesInTheTermsAddressesAreEncoded) {
  // The language and the reset come before initSDK(), so the addresses are built from the new
  // values; ko-KR appears in them in lower case.
  host().deviceFacts().languages = {"ko-KR"};
  resetSdk();
  // A key full of characters with a meaning in addresses. Unencoded, its & would start a second
  // pTermsType and its # would cut off all that follows; encoded it stays one value,
  // 7%26pTermsType%3D9%23x.
  TolvexSDK::initSDK("7&pTermsType=9#x", kServiceModeAlpha, root(), nullptr);
  EXPECT_EQ(AgreementViewController::termsPageURL(1),
            service->baseURL() +
                "/Service/CSCenter/Type5/View5.aspx?pGameIdx=7%26pTermsType%3D9%23x&pLanguage=ko-kr&pTermsType=1");
  // An empty key keeps its parameter, with nothing after the equals sign, so the address has the
  // same form as before.
  state().gameKey = std::string();
  EXPECT_EQ(AgreementViewController::termsPageURL(3),
            service->baseURL() + "/Service/CSCenter/Type5/View5.aspx?pGameIdx=&pLanguage=ko-kr&pTermsType=3");
}

TEST_F(AgreementTest, TheConsentRequestSendsTheConsentAndTheProviderWhenThereIsOne) {
  TolvexSDK::getUser()->setProvider(std::string("1000"));
  ASSERT_TRUE(complete([](const Completion& done) { TolvexPlatformAPI::agreeTerms(true, done); }));
  // An empty provider counts as none: the second body has no pIDP field at all, not an empty one.
  TolvexSDK::getUser()->setProvider(std::string());
  ASSERT_TRUE(complete([](const Completion& done) { TolvexPlatformAPI::agreeTerms(false, done); }));
  EXPECT_THAT(trace, ElementsAre("completion:true", "completion:true"));
  const auto bodies = bodiesFor("/agreement.aspx");
  ASSERT_EQ(bodies.size(), 2U);
  // Whole bodies are compared, so an extra field fails just like a missing one. The consent is
  // sent as the text 1 or 0.
  EXPECT_EQ(bodies[0], (nlohmann::json{{"pGameIdx", "10001"}, {"pIDP", "1000"}, {"pIsNightPush", "1"}}));
  EXPECT_EQ(bodies[1], (nlohmann::json{{"pGameIdx", "10001"}, {"pIsNightPush", "0"}}));
  EXPECT_TRUE(logHas("[agreeTerms] url : " + service->baseURL() + "/agreement.aspx? body : "));
  EXPECT_TRUE(logHas("[agreeTerms] response : "));
}

TEST_F(AgreementTest, TheConsentRequestReportsAFailedTransferOrAnAnswerThatIsNoJSON) {
  // The transfer itself succeeds here with status 200; only the body can't be read as JSON. That
  // keeps this failure apart from the second address, where no answer arrives.
  testing::ScriptedServer notJson([](const testing::ReceivedRequest&) {
    return testing::ScriptedServer::Answer{200, "<html>busy</html>", "text/html"};
  });
  for (const std::string& url : {notJson.baseURL(), std::string(testing::kNowhere)}) {
    SCOPED_TRACE(url);
    useServiceURL(url);
    trace.clear();
    ASSERT_TRUE(complete([](const Completion& done) { TolvexPlatformAPI::agreeTerms(true, done); }));
    // Both failures must reach the caller as one completion with false, neither dropped nor
    // reported twice.
    EXPECT_THAT(trace, ElementsAre("completion:false"));
  }
}

}  // namespace
}  // namespace tolvex::screenstest
