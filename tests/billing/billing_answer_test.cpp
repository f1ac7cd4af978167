// What the receipt check's answer does to a paid purchase: accepted, refused
// for good, or undecided and checked again. The service is the real sandbox
// behind a proxy that answers receipt checks as a test says, where the
// sandbox never would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "account/TolvexPlatformAPI.h"
#include "billing/TolvexBilling.h"
#include "billing_env.h"
#include "net/TolvexNetwork.h"

namespace tolvex::billingtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using Answer = testing::ScriptedServer::Answer;
using Verdict = TolvexPlatformAPI::ReceiptVerdict;

constexpr const char* kCheckPath = "/Pay/chkReceipt.aspx";

class BillingAnswerTest : public BillingTest {
 protected:
  void SetUp() override {
    BillingTest::SetUp();
    proxy_ = std::make_unique<testing::ForwardingProxy>(sandbox().baseURL(), [this](const testing::ReceivedRequest& r) {
      const std::lock_guard lock(mutex_);
      if (r.path != kCheckPath || !checkAnswer_) return testing::ForwardingProxy::Action::passOn();
      return testing::ForwardingProxy::Action::answer(*checkAnswer_);
    });
    useServiceURL(proxy_->baseURL());
    signIn();
  }
  // Receipt checks get this answer from now on; none: the sandbox's own.
  void answerChecksWith(std::optional<Answer> answer) {
    const std::lock_guard lock(mutex_);
    checkAnswer_ = std::move(answer);
  }
  [[nodiscard]] std::size_t checksSent() const { return proxy_->countOf(kCheckPath); }
  // One paid purchase, to the event it ends in.
  std::vector<std::string> buy(const char* product = kGems) {
    trace.clear();
    if (!startPurchase(product) || !press("pushBuy:") || !waitForBillingEvents(1)) return {"no event"};
    return billingEvents();
  }
  [[nodiscard]] std::size_t waitingPurchases() {
    std::size_t count = 0;
    for (const auto& transaction : host().sandboxStore().transactions()) {
      if (transaction.transactionState == platform::TransactionState::purchased) ++count;
    }
    return count;
  }

  std::mutex mutex_;
  std::optional<Answer> checkAnswer_;
  std::unique_ptr<testing::ForwardingProxy> proxy_;
};

// 200 finishes the purchase with 0; 403 and 409 refuse it for good with -1;
// every other answer, or none, raises -1 and keeps it in the queue.
TEST_F(BillingAnswerTest, TheAnswerDecidesWhetherThePaidPurchaseIsKept) {
  struct Case {
    const char* name;
    Answer answer;
    const char* event;
    bool kept;
  };
  const std::vector<Case> cases{
      {"the number 200", {200, R"({"code": 200})"}, "didFinishedBilling:0", false},
      {"the text 200", {200, R"({"code": "200"})"}, "didFinishedBilling:0", false},
      {"200 with an error status", {500, R"({"code": 200})"}, "didFinishedBilling:0", false},
      {"a forged receipt", {403, R"({"code": 403, "message": "the receipt's signature does not hold"})"},
       "didFinishedBilling:-1", false},
      {"spent by another player", {409, R"({"code": "409"})"}, "didFinishedBilling:-1", false},
      {"201", {200, R"({"code": 201})"}, "didFinishedBilling:-1", true},
      {"a sign-in that expired", {401, R"({"code": 401})"}, "didFinishedBilling:-1", true},
      {"a malformed request", {400, R"({"code": 400})"}, "didFinishedBilling:-1", true},
      {"unavailable", {503, R"({"code": 503})"}, "didFinishedBilling:-1", true},
      {"no code", {200, R"({"result": 200})"}, "didFinishedBilling:-1", true},
      {"an array", {200, "[200]"}, "didFinishedBilling:-1", true},
      {"not JSON", {503, "<html>busy</html>", "text/html"}, "didFinishedBilling:-1", true},
      {"an empty body", {200, ""}, "didFinishedBilling:-1", true},
      {"a dropped connection", Answer::droppedConnection(), "didFinishedBilling:-1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answerChecksWith(c.answer);
    const std::size_t waitingBefore = waitingPurchases();
    EXPECT_THAT(buy(), ElementsAre(c.event));
    settle(0.1);
    EXPECT_THAT(billingEvents(), SizeIs(1));
    EXPECT_EQ(waitingPurchases(), waitingBefore + (c.kept ? 1 : 0));
  }
  EXPECT_EQ(logCount("[TolvexBilling] receipt refused for good : sbx-"), 2);
}

// Timing on the virtual clock: a check that decides nothing waits 5 s, then
// twice as long each time up to 5 min; the success, when it comes, is the
// purchase's only 0 after its one -1.
TEST_F(BillingAnswerTest, AnUndecidedCheckIsTriedAgainAfterAGrowingPauseUntilItDecides) {
  answerChecksWith(Answer{503, R"({"code": 503})"});
  EXPECT_THAT(buy(), ElementsAre("didFinishedBilling:-1"));
  ASSERT_EQ(checksSent(), 1U);
  std::size_t sent = 1;
  for (const double pause : {5.0, 10.0, 20.0, 40.0, 80.0, 160.0, 300.0, 300.0}) {
    SCOPED_TRACE(pause);
    advance(pause - 0.5);
    settle(0.05);
    EXPECT_EQ(checksSent(), sent) << "not before the pause is over";
    advance(0.5);
    ASSERT_TRUE(pumpUntil([&] { return checksSent() == sent + 1; }));
    ASSERT_TRUE(pumpUntil([&] {
      return logCount("[TolvexBilling] receipt check undecided : ") == static_cast<int>(sent + 1);
    }));
    ++sent;
  }
  EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:-1")) << "one failure told, not one per attempt";

  answerChecksWith(std::nullopt);
  advance(300);
  ASSERT_TRUE(waitForBillingEvents(2));
  EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:-1", "didFinishedBilling:0"));
  EXPECT_EQ(waitingPurchases(), 0U);
  advance(3600);
  settle(0.1);
  EXPECT_EQ(checksSent(), sent + 1) << "nothing more once decided";
}

TEST_F(BillingAnswerTest, ASignInChecksAWaitingPurchaseAtOnce) {
  answerChecksWith(Answer::droppedConnection());
  EXPECT_THAT(buy(), ElementsAre("didFinishedBilling:-1"));
  answerChecksWith(std::nullopt);
  trace.clear();
  signIn();
  ASSERT_TRUE(waitForBillingEvents(1));
  EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:0"));
  EXPECT_EQ(checksSent(), 2U);
  const auto stored = sandbox().receivedBodies(kCheckPath);
  ASSERT_THAT(stored, SizeIs(1));
  EXPECT_EQ(stored[0]["pAmount"], "1200.00") << "the retry sends what the purchase knew";
}

// A check of an older purchase while a new one is under way leaves the new
// one's record as it was.
TEST_F(BillingAnswerTest, ACheckAgainLeavesThePurchaseUnderWayAsItWas) {
  answerChecksWith(Answer{503, R"({"code": 503})"});
  EXPECT_THAT(buy(kGems), ElementsAre("didFinishedBilling:-1"));
  answerChecksWith(std::nullopt);
  trace.clear();
  ASSERT_TRUE(startPurchase(kPass));
  advance(5);
  ASSERT_TRUE(waitForBillingEvents(1));
  EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:0"));
  EXPECT_EQ(TolvexBilling::sharedInstance().productID(), kPass);
  EXPECT_EQ(TolvexBilling::sharedInstance().productPrice(), "0.99");
  ASSERT_TRUE(press("pushBuy:"));
  ASSERT_TRUE(waitForBillingEvents(2));
  const auto checks = sandbox().receivedBodies(kCheckPath);
  ASSERT_THAT(checks, SizeIs(2));
  EXPECT_EQ(checks[0]["pProductId"], kGems);
  EXPECT_EQ(checks[0]["pAmount"], "1200.00");
  EXPECT_EQ(checks[1]["pProductId"], kPass);
  EXPECT_EQ(checks[1]["pAmount"], "0.99");
}

TEST_F(BillingAnswerTest, AServiceThatIsDownLeavesThePurchaseWaiting) {
  useServiceURL("http://127.0.0.1:" + std::to_string(testing::refusingPort()));
  EXPECT_THAT(buy(), ElementsAre("didFinishedBilling:-1"));
  EXPECT_TRUE(logHas("[verifyItem] response : (null)"));
  EXPECT_EQ(waitingPurchases(), 1U) << "kept for a check that can succeed";
  useServiceURL(proxy_->baseURL());
  advance(5);
  ASSERT_TRUE(waitForBillingEvents(2));
  EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:-1", "didFinishedBilling:0"));
}

TEST_F(BillingAnswerTest, APaidPurchaseRaisesNothingUntilTheServiceAnswers) {
  const testing::SilentServer silent;
  useServiceURL(silent.baseURL());
  TolvexNetwork::setTimeoutForTesting(1.0);
  ASSERT_TRUE(startPurchase(kGems));
  ASSERT_TRUE(press("pushBuy:"));
  ASSERT_TRUE(pumpUntil([] { return SdkFixture::logHas("[verifyItem] url : "); }));
  settle(0.3);
  EXPECT_THAT(trace, IsEmpty());
  ASSERT_TRUE(waitForBillingEvents(1));
  EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:-1"));
  EXPECT_EQ(waitingPurchases(), 1U);
}

TEST_F(BillingAnswerTest, AReceiptCheckWithNobodySignedInSendsOnlyTheGameAndThePurchase) {
  TolvexSDK::getUser()->updateToken("");
  TolvexSDK::getUser()->clearUserProfile();
  TolvexBilling& billing = TolvexBilling::sharedInstance();
  billing.setProductID(std::string(kGems));
  billing.setProductPrice(std::string("1200.00"));
  billing.setProductCurrency(std::string("KRW"));
  billing.setPurchaseReceipt(std::string("cmVjZWlwdA=="));
  answerChecksWith(Answer{200, R"({"code": 200})"});
  ASSERT_TRUE(complete([](auto done) { TolvexPlatformAPI::verifyItem(done); }));
  EXPECT_THAT(trace, ElementsAre("completion:true"));
  std::vector<nlohmann::json> bodies;
  for (const auto& request : proxy_->requests()) {
    if (request.path == kCheckPath) bodies.push_back(nlohmann::json::parse(request.body, nullptr, false));
  }
  EXPECT_THAT(bodies, ElementsAre(nlohmann::json({{"pGameIdx", testing::kGameKey},
                                                  {"pMarket", "1"},
                                                  {"pReceipt", "cmVjZWlwdA=="},
                                                  {"pProductId", kGems},
                                                  {"pAmount", "1200.00"},
                                                  {"pCurrency", "KRW"}})));
  EXPECT_FALSE(logHas("cmVjZWlwdA==")) << logText();
}

TEST_F(BillingAnswerTest, APurchaseLogLeavesOutAnEmptyReasonAndCarriesNoReceipt) {
  TolvexSDK::getUser()->updateToken("");
  TolvexSDK::getUser()->clearUserProfile();
  TolvexBilling::sharedInstance().setPurchaseReceipt(std::string("cmVjZWlwdA=="));
  ASSERT_TRUE(complete([](auto done) { TolvexPlatformAPI::logIAP(std::string("2"), std::string(), done); }));
  ASSERT_TRUE(complete([](auto done) { TolvexPlatformAPI::logIAP(std::string("3"), std::string("declined"), done); }));
  EXPECT_THAT(trace, ElementsAre("completion:true", "completion:true"));
  const auto logs = sandbox().receivedBodies("/Pay/logIAPCancel.aspx");
  ASSERT_THAT(logs, SizeIs(2));
  EXPECT_EQ(logs[0], nlohmann::json({{"pGameIdx", testing::kGameKey}, {"pMarket", "1"}, {"pResponse", "2"}}));
  EXPECT_EQ(logs[1]["pReason"], "declined");
  EXPECT_EQ(countMessage("[logIAP] response : {\"code\":200}"), 2) << logText();
}

TEST(BillingAnswerHandlers, TellTheVerdictAndWhetherTheCodeIs200AndTolerateNone) {
  testing::SdkFixture env;
  struct Case {
    const char* answer;  // null: no answer
    Verdict verdict;
  };
  for (const Case& c : {Case{R"({"code": 200})", Verdict::accepted}, Case{R"({"code": "200"})", Verdict::accepted},
                        Case{R"({"code": " 200 apples"})", Verdict::accepted}, Case{R"({"code": 200.7})", Verdict::accepted},
                        Case{R"({"code": 403})", Verdict::refused}, Case{R"({"code": "409"})", Verdict::refused},
                        Case{R"({"code": 201})", Verdict::undecided}, Case{R"({"code": 401})", Verdict::undecided},
                        Case{R"({"code": 404})", Verdict::undecided}, Case{R"({"code": 503})", Verdict::undecided},
                        Case{R"({"code": null})", Verdict::undecided}, Case{"{}", Verdict::undecided},
                        Case{R"("200")", Verdict::undecided}, Case{"null", Verdict::undecided},
                        Case{nullptr, Verdict::undecided}}) {
    SCOPED_TRACE(c.answer ? c.answer : "no answer");
    const std::optional<JSON> answer = c.answer ? std::optional<JSON>(JSON::parse(c.answer)) : std::nullopt;
    const JSON* given = answer ? &*answer : nullptr;
    EXPECT_EQ(TolvexPlatformAPI::receiptVerdict(given), c.verdict);
    for (const auto handler : {&TolvexPlatformAPI::verifyItemAnswerReceived, &TolvexPlatformAPI::logIAPAnswerReceived}) {
      std::optional<bool> told;
      handler(given, [&told](bool accepted) { told = accepted; });
      EXPECT_EQ(told, c.verdict == Verdict::accepted);
      handler(given, nullptr);
    }
  }
}

}  // namespace
}  // namespace tolvex::billingtest
