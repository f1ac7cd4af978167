// The application delegate as the SDK's delegate: every SDK event becomes a
// message for "TolvexListener", queued until the engine pumps. Linked with the
// bridge's objects so that the events can be raised directly.
#include "bridge_env.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "UnityAppController.h"
#include "local_servers.h"
#include "log_lines.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/TolvexUser.h"
#include "tolvex/platform/screen.h"
#include "util/TolvexLog.h"

namespace tolvex::bridgetest {
namespace {

// Starts the host without a sandbox and gives tests direct access to the delegate, so an event can
// be raised without a login or a server behind it. Messages left from the start are cleared, so a
// test compares just what it caused.
class DelegateMessagesTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    // A definition set with the account screen, which the shipped resources do not have yet.
    writeFile("Views.json", R"({"AccountInfo": {"controls": ["labelName"], "actions": []}})");
    // Must be set before startHost, which writes it into the settings file. It replaces the
    // shipped resource folder with the test's own, where Views.json was just written.
    extraSettings = {{"alphaBaseURL", tolvex::testing::kNowhere}, {"resourcesDir", directory().string()}};
    ASSERT_NO_FATAL_FAILURE(startHost(false));
    messages.clear();
  }

  static int countInLog(const std::string& text) { return tolvex::testing::occurrences(logText(), text); }

  // Checks that the SDK's delegate is still the application's before handing it out. The reference
  // holds no ownership, so do not keep it across a call that sets another delegate.
  static TolvexSDKDelegate& events() {
    const auto delegate = TolvexSDK::sharedManager().delegate();
    EXPECT_EQ(delegate, UnityAppController::shared().sdkDelegate());
    return *delegate;
  }
};

// Raises fifteen events and expects fourteen messages in the same order, since
// didNotConnectedNetwork is logged but not sent. Numbers arrive as decimal text, such as -1002 as
// "-1002", and non-ASCII text arrives unchanged.
TEST_F(DelegateMessagesTest, EventsBecomeMessagesInOrderWhenTheEnginePumps) {
  registerHandler();
  TolvexSDKDelegate& sdk = events();
  sdk.didFinishedShowLogo();
  sdk.didFinishedLogin();
  sdk.didFinishedLoginForLink();
  sdk.didFailedLogin(-1002);
  sdk.didFailedLogin(500);
  sdk.didFinishedLogout();
  sdk.didFailedLogout();
  sdk.didNotConnectedNetwork();
  sdk.didAgreedTerms();
  sdk.didReceivePushUrl("https://example.test/news?id=7&lang=ko");
  sdk.didFinishedBilling(0);
  sdk.didFinishedBilling(-2);
  sdk.didFinishedGetAccountLinkStatus();
  sdk.didReceivedBannerLink("https://example.test/banner/3");
  sdk.didFinishedBanner("이벤트 배너 ü");
  EXPECT_TRUE(messages.empty()) << "messages are queued, never sent inside the event";

  // One tick delivers the whole queue, not one message per call.
  tolvex_host_tick();
  const std::string listener = "TolvexListener";
  EXPECT_EQ(messages, (std::vector<Message>{
                          {listener, "didFinishedShowLogo", ""},
                          {listener, "didFinishedLogin", ""},
                          {listener, "didFinishedLoginForLink", ""},
                          {listener, "didFailedLogin", "-1002"},
                          {listener, "didFailedLogin", "500"},
                          {listener, "didFinishedLogout", ""},
                          {listener, "didFailedLogout", ""},
                          {listener, "didAgreedTerms", ""},
                          {listener, "didReceivePushUrl", "https://example.test/news?id=7&lang=ko"},
                          {listener, "didFinishedBilling", "0"},
                          {listener, "didFinishedBilling", "-2"},
                          {listener, "didFinishedGetAccountLinkStatus", ""},
                          {listener, "didReceivedBannerLink", "https://example.test/banner/3"},
                          {listener, "didFinishedBanner", "이벤트 배너 ü"},
                      }));
  // Each event writes its line first; didNotConnectedNetwork only that.
  for (const std::string line :
       {"didFailedLogin - code : -1002", "didFailedLogin - code : 500", "didNotConnectedNetwork",
        "didFinishedBilling : -2", "didReceivePushUrl : https://example.test/news?id=7&lang=ko",
        "didReceivedBannerLink - linkURL : https://example.test/banner/3",
        "didFinishedBanner - name : 이벤트 배너 ü", "didFinishedGetAccountLinkStatus"}) {
    // The "] " before and the line break after tie the match to a complete line, so a longer line
    // that merely contains the text does not count.
    EXPECT_EQ(countInLog("] " + line + "\n"), 1) << line;
  }
}

// The codes 0 to 10004 are raised while no handler is set. The queue holds 10000 messages and
// drops the oldest, so codes 0 to 4 go, each with a log line, and 5 to 10004 remain.
TEST_F(DelegateMessagesTest, WithoutAHandlerTheNewestTenThousandMessagesWait) {
  tolvex_host_set_message_handler(nullptr, nullptr);
  constexpr int kSent = 10005;
  for (int code = 0; code < kSent; ++code) events().didFailedLogin(code);
  // A pump without a handler must leave the queue as it is.
  tolvex_host_tick();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(countInLog("[tolvex_host] message queue is full; dropped didFailedLogin"), kSent - 10000);

  registerHandler();
  tolvex_host_tick();
  ASSERT_EQ(messages.size(), 10000U);
  EXPECT_EQ(messages.front().text, "5");
  EXPECT_EQ(messages.back().text, "10004");
  // A second pump adds nothing, so delivered messages have left the queue.
  tolvex_host_tick();
  EXPECT_EQ(messages.size(), 10000U);
}

// Puts a foreign delegate in place and expects opening a URL to bring the application's own back.
// The URL is logged, but with the value of its access_token masked.
TEST_F(DelegateMessagesTest, OpeningAURLRegistersTheDelegateAgainAndReachesTheSdk) {
  registerHandler();
  auto other = std::make_shared<TolvexSDKDelegate>();
  int otherLogouts = 0;
  other->didFailedLogout = [&otherLogouts] { ++otherLogouts; };
  TolvexSDK::setDelgate(other);

  tolvex_host_open_url("fbsandbox://authorize?access_token=url-secret-61c3&state=s");
  EXPECT_EQ(TolvexSDK::sharedManager().delegate(), UnityAppController::shared().sdkDelegate());
  const std::string log = TolvexLog::sharedManager().logText();
  EXPECT_NE(log.find("[openURL] url : fbsandbox://authorize?access_token="), std::string::npos) << log;
  EXPECT_EQ(log.find("url-secret-61c3"), std::string::npos);
  // An empty URL still re-registers.
  TolvexSDK::setDelgate(other);
  // The foreign delegate was set again just before, so this checks the null URL on its own and not
  // the effect of the first call.
  tolvex_host_open_url(nullptr);
  EXPECT_EQ(TolvexSDK::sharedManager().delegate(), UnityAppController::shared().sdkDelegate());

  // Nobody is signed in, so the logout fails at once and raises didFailedLogout. The counter
  // staying at 0 and the one queued message show which delegate received it.
  iosLogout();
  tolvex_host_tick();
  EXPECT_EQ(otherLogouts, 0);
  EXPECT_EQ(messages, (std::vector<Message>{{"TolvexListener", "didFailedLogout", ""}}));
}

// Edits the SDK's own record, so no login is needed. The returned text must equal the record's
// JSON with its tokens in clear, while the log must not contain the access token.
TEST_F(DelegateMessagesTest, GetUserIsTheRecordsJsonOrEmptyWithoutARecord) {
  const auto record = TolvexSDK::getUser();
  record->setUid(std::string("u-1"));
  record->setName(std::string("Ünïcode \"Name\""));
  record->setAccessToken(std::string("record-access-1d"));
  record->setGameToken(std::string("record-game-2e"));
  EXPECT_EQ(take(iosGetUser()), record->toJSONString());
  EXPECT_EQ(TolvexLog::sharedManager().logText().find("record-access-1d"), std::string::npos);

  TolvexSDK::sharedManager().setUserInfo(nullptr);
  // Emptied here so that the counts below cover just the calls made without a record.
  TolvexLog::clearLogs();
  char* empty = iosGetUser();
  // Without a record the answer is an empty heap text, not null, and the caller still has to free
  // it.
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  free(empty);
  EXPECT_EQ(countInLog("[iosGetServiceMode] iosGetUser"), 1);
  EXPECT_EQ(countInLog("User Profile"), 0);
  // Nobody to decide for: no dialog and no log line.
  iosShowLinkResult();
  EXPECT_EQ(countInLog("didFinishedLoginForLink"), 0);
  EXPECT_EQ(take(tolvex_headless_state()).find("\"title\""), std::string::npos);
  // The SDK manager is shared by the whole process, so the record is put back before the test
  // ends.
  TolvexSDK::sharedManager().setUserInfo(record);
}

// Showing the account screen makes it the SDK's root, while the previous root is kept as the
// original. In the host's state it is presented by GameRoot, the screen that was the root before.
TEST_F(DelegateMessagesTest, ADefinedAccountScreenIsPresentedAsTheNewRoot) {
  const auto root = TolvexSDK::getGameRootViewController();
  ASSERT_TRUE(root);
  iosShowAccountInfo();
  const auto screen = TolvexSDK::getGameRootViewController();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->identifier(), "AccountInfo");
  EXPECT_EQ(TolvexSDK::sharedManager().accountInfoViewController(), screen);
  EXPECT_EQ(TolvexSDK::sharedManager().gameRootViewControllerOriginal(), root);
  const auto state = nlohmann::json::parse(take(tolvex_headless_state()));
  ASSERT_EQ(state["screens"].size(), 1U);
  EXPECT_EQ(state["screens"][0]["identifier"], "AccountInfo");
  EXPECT_EQ(state["screens"][0]["presentedBy"], "GameRoot");
}

}  // namespace
}  // namespace tolvex::bridgetest
