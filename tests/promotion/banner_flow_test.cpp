// A banner sequence: the list request, the queue of the orientation now, the
// once-a-day skip and the events that end a sequence.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "banner_env.h"
#include "promotion/TolvexPromotion.h"
#include "util/TolvexUtil.h"

namespace tolvex::bannertest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::DeviceOrientation;
using platform::InterfaceOrientation;

// The queue is read at the moment of the call, with the banner on the screen first. A dismissed
// banner is gone from it, so a test can follow a sequence by calling this again after each step.
std::vector<std::string> queuedIDs() {
  std::vector<std::string> ids;
  for (const auto& banner : TolvexPromotion::bannerList()) ids.push_back(textOrEmpty(banner->bannerID()));
  return ids;
}

using BannerFlowTest = BannerTest;

TEST_F(BannerFlowTest, TheListRequestCarriesTheCodeAndWhatTheRecordHas) {
  answerBanners({});
  ASSERT_TRUE(showBanners("main"));
  // The exact count guards the index below and would also catch a list asked for twice.
  const auto bodies = bodiesFor("/Promotion/Info.aspx");
  ASSERT_EQ(bodies.size(), 1U);
  // Nobody signed in: the cleared record has only its provider.
  EXPECT_EQ(bodies[0], nlohmann::json({{"pGameIdx", "10001"}, {"pIDP", "1"}, {"pCode", "main"}}));
  EXPECT_TRUE(logHas("ShowBanner - name : main"));
  EXPECT_TRUE(logHas("showBanner - name : main"));
  EXPECT_TRUE(logHas("[requestBanner] url : " + service->baseURL() + "/Promotion/Info.aspx? body : "));
  EXPECT_TRUE(logHas("[requestBanner] response : []"));

  TolvexSDK::getUser()->setPlatformUID(std::string("U-1"));
  TolvexSDK::getUser()->setGameToken(std::string("game-token-secret"));
  // The token is registered as a secret before the request whose body carries it, so the last
  // check of the test also covers what that request logs.
  rememberSecret("game-token-secret");
  ASSERT_TRUE(showBanners("shop"));
  // The first request is still among the bodies, so the signed-in one is the last.
  const auto signedIn = bodiesFor("/Promotion/Info.aspx").back();
  EXPECT_EQ(signedIn["pUserKey"], "U-1");
  EXPECT_EQ(signedIn["pLinkToken"], "game-token-secret");
  expectLogHidesSecrets();
}

TEST_F(BannerFlowTest, AnEmptyCodeSendsNothingAndEndsNothing) {
  TolvexSDK::ShowBanner("");
  // No event or answer is expected here, so there is nothing to wait for. Settling gives a request
  // sent by mistake time to arrive before both lists are checked for being empty.
  settle();
  EXPECT_THAT(bodiesFor("/Promotion/Info.aspx"), IsEmpty());
  EXPECT_THAT(trace, IsEmpty());
}

struct EndCase {
  const char* name;
  testing::ScriptedServer::Answer answer;
};

TEST_F(BannerFlowTest, ASequenceWithNothingToShowEndsWithTheCode) {
  // Each row is answered with status 200, so it is the body alone that leaves nothing to show. The
  // landscape row counts on the fixture starting in portrait, where a banner of direction "H" is
  // not queued.
  for (const EndCase& c : {
           EndCase{"empty list", {200, "[]"}},
           EndCase{"no answer", {200, "busy", "text/plain"}},
           EndCase{"not an array", {200, R"({"code": 200, "banners": []})"}},
           EndCase{"no element is an object", {200, R"([17, "banner", null, []])"}},
           EndCase{"only landscape banners", {200, R"([{"cPMIdx": "3", "cType": "1", "cDirection": "H", "cLocation": "T"}])"}},
           EndCase{"unknown type", {200, R"([{"cPMIdx": "3", "cType": "3", "cDirection": "V", "cLocation": "T"}])"}},
       }) {
    SCOPED_TRACE(c.name);
    // The sequences share one trace. Clearing it lets the check below demand exactly one event
    // from each case.
    trace.clear();
    answerBannersWith(c.answer);
    ASSERT_TRUE(showBanners("login"));
    EXPECT_THAT(trace, ElementsAre("didFinishedBanner:login"));
    EXPECT_EQ(bannerScreen(), nullptr);
  }
}

TEST_F(BannerFlowTest, AFailedRequestEndsTheSequence) {
  useServiceURL("http://127.0.0.1:" + std::to_string(testing::refusingPort()));
  // showBanners waits for an answered list, which cannot come from a port that refuses the
  // connection, so the code is shown directly and the finishing event is awaited instead.
  TolvexSDK::ShowBanner("ingame");
  ASSERT_TRUE(waitForTrace(1));
  EXPECT_THAT(trace, ElementsAre("didFinishedBanner:ingame"));
}

TEST_F(BannerFlowTest, OnlyTheOrientationsBannersAreQueuedInAnswerOrder) {
  // Directions alternate as H, V, V, H while types and locations vary, so direction alone decides:
  // portrait queues 2 and 3, landscape later queues 1 and 4, each in answer order.
  answerBanners({{.id = "1", .type = "1", .direction = "H", .location = "T"},
                 {.id = "2", .type = "2", .direction = "V", .location = "F"},
                 {.id = "3", .type = "4", .direction = "V", .location = "C"},
                 {.id = "4", .type = "2", .direction = "H", .location = "C"}});
  ASSERT_TRUE(showBanners("main"));
  EXPECT_THAT(queuedIDs(), ElementsAre("2", "3"));
  ASSERT_NE(bannerScreen(), nullptr);
  EXPECT_EQ(bannerScreen()->webView("webBigFull")->currentURL(), service->baseURL() + "/pages/2.html");
  EXPECT_EQ(bannerScreen()->presentationStyle(), platform::PresentationStyle::overCurrentContext);

  // Turned while the sequence runs: its queue was chosen when it was answered.
  host().screenHost().setOrientation(DeviceOrientation::landscapeLeft, InterfaceOrientation::landscapeRight);
  // Dismissing through the screen host, without the banner's own close button, must also move the
  // queue on. The first dismissal leaves 3 queued, and only the second brings the finishing event.
  host().screenHost().dismissPresented(root(), false);
  EXPECT_THAT(queuedIDs(), ElementsAre("3"));
  host().screenHost().dismissPresented(root(), false);
  EXPECT_THAT(trace, ElementsAre("didFinishedBanner:main"));
  ASSERT_TRUE(showBanners("main"));
  EXPECT_THAT(queuedIDs(), ElementsAre("1", "4")) << "the next sequence, for the orientation now";
}

TEST_F(BannerFlowTest, ABannerClosedForTodayIsSkippedUntilTheNextLocalDay) {
  answerBanners({{.id = "17", .type = "1"}, {.id = "18", .type = "1"}});
  // The mark is what a ticked box leaves at the close: the key is "banner_" and the id, the value
  // is the local day as text. It must be stored before the list is shown.
  TolvexUtil::setCacheData("banner_17", TolvexUtil::CacheValue(today()));
  ASSERT_TRUE(showBanners("main"));
  // The skipped banner raises the finishing event although 18 is still queued and on the screen,
  // so here the event does not mean that the sequence is over.
  EXPECT_THAT(trace, ElementsAre("didFinishedBanner:main"));
  EXPECT_EQ(countMessage("[banner_17] banner is not showing for today."), 1);
  EXPECT_THAT(queuedIDs(), ElementsAre("18"));
  ASSERT_NE(bannerScreen(), nullptr);
  EXPECT_EQ(bannerScreen()->webView("webSlideTop")->currentURL(), service->baseURL() + "/pages/18.html");

  // Kept in local time: in a zone nine hours ahead, ten past midnight is a new day.
  host().screenHost().dismissPresented(root(), false);
  trace.clear();
  host().wallClock().offsetSeconds = 9 * 3600;
  // 1772496000 is 2026-03-03 00:00 UTC. Nine hours less and 600 seconds more is 2026-03-02 15:10
  // UTC, or 00:10 on the 3rd locally. The mark of the 2nd equals the UTC day, so comparing in UTC
  // would wrongly skip 17.
  host().wallClock().setUnixTime(1772496000.0 - 9 * 3600 + 600);  // 2026-03-03 00:10 local
  TolvexUtil::setCacheData("banner_17", TolvexUtil::CacheValue(std::string("2026-03-02")));
  ASSERT_TRUE(showBanners("main"));
  EXPECT_THAT(trace, IsEmpty());
  EXPECT_THAT(queuedIDs(), ElementsAre("17", "18"));
  EXPECT_EQ(bannerScreen()->webView("webSlideTop")->currentURL(), service->baseURL() + "/pages/17.html");
}

TEST_F(BannerFlowTest, EverySkippedBannerEndsOnceAndAFullySkippedQueueShowsNothing) {
  answerBanners({{.id = "7", .type = "1"}, {.id = "8", .type = "2", .location = "F"}});
  TolvexUtil::setCacheData("banner_7", TolvexUtil::CacheValue(today()));
  TolvexUtil::setCacheData("banner_8", TolvexUtil::CacheValue(today()));
  ASSERT_TRUE(showBanners("shop"));
  settle();
  // Two skips give two events, with no further one for the end of the sequence.
  EXPECT_THAT(trace, ElementsAre("didFinishedBanner:shop", "didFinishedBanner:shop"));
  EXPECT_THAT(queuedIDs(), IsEmpty());
  EXPECT_EQ(bannerScreen(), nullptr);
}

TEST_F(BannerFlowTest, WithoutARootScreenEachBannerIsPassedOverAndTheSequenceEnds) {
  answerBanners({{.id = "5", .type = "1"}, {.id = "6", .type = "1"}});
  TolvexSDK::setGameRootViewController(nullptr);
  ASSERT_TRUE(showBanners("main"));
  EXPECT_EQ(bannerScreen(), nullptr);
  // Unlike skipped banners, which raise one event each, two banners passed over for want of a root
  // raise a single event for the whole sequence.
  EXPECT_THAT(trace, ElementsAre("didFinishedBanner:main")) << "the game does not wait for good";
  EXPECT_THAT(queuedIDs(), IsEmpty());
  EXPECT_TRUE(logHas("[presentOn] the screen \"BannerView\" cannot be shown: there is no root screen to show it on"));
  EXPECT_EQ(countMessage("[showBannerPopup] the banner 5 of \"main\" is passed over."), 1);
  EXPECT_EQ(countMessage("[showBannerPopup] the banner 6 of \"main\" is passed over."), 1);
}

}  // namespace
}  // namespace tolvex::bannertest
