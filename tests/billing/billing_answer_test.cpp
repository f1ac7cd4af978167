// The receipt check's and the purchase log's requests and answers, with a
// service that answers what the sandbox never would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "account/TolvexPlatformAPI.h"
#include "billing/TolvexBilling.h"
#include "billing_env.h"
#include "case_name.h"
#include "net/TolvexNetwork.h"

namespace tolvex::billingtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The purchase flow against a service whose receipt-check answer a test sets.
class BillingAnswerTest : public BillingTest {
 protected:
  void SetUp() override {
    // The base has to be set up first, as the scripted service's address then replaces the one it
    // configured.
    BillingTest::SetUp();
    service_ = std::make_unique<testing::ScriptedServer>([this](const testing::ReceivedRequest&) {
      // The handler may run on the server's thread while a test sets the next answer. The returned
      // copy is made before the lock is released.
      const std::lock_guard lock(mutex_);
      return answer_;
    });
    useServiceURL(service_->baseURL());
  }
  // Applies to requests handled from now on, so one test can script several answers in turn.
  void answerWith(testing::ScriptedServer::Answer answer) {
    const std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  std::vector<nlohmann::json> serviceBodies(const std::string& path) const {
    std::vector<nlohmann::json> bodies;
    for (const auto& request : service_->requests()) {
      // With exceptions turned off, an unreadable body becomes a discarded value and still counts
      // as a request.
      if (request.path == path) bodies.push_back(nlohmann::json::parse(request.body, nullptr, false));
    }
    return bodies;
  }
  // One paid purchase, to the event it ends in.
  std::vector<std::string> buy() {
    // Cleared for each purchase, so that waiting for one event cannot be satisfied by an earlier
    // one.
    trace.clear();
    // The steps run in order and stop at the first that fails. "no event" matches no real event,
    // so the caller's comparison then fails with a readable result.
    if (!startPurchase(kGems) || !press("pushBuy:") || !waitForBillingEvents(1)) return {"no event"};
    return billingEvents();
  }

  std::mutex mutex_;
  testing::ScriptedServer::Answer answer_;
  // Declared last and so destroyed first: its handler uses the mutex and the answer above.
  std::unique_ptr<testing::ScriptedServer> service_;
};

struct AnswerCase {
  std::string name;
  testing::ScriptedServer::Answer answer;
  // Whether the purchase should end with 0 rather than -1.
  bool accepted;
};

// The code in the body decides, not the HTTP status: status 500 with code 200 is accepted, and
// status 200 with code 201 is refused. An array, a page of HTML and an empty body have no code to
// read and fail in the same way.
TEST_F(BillingAnswerTest, OnlyACodeThatReadsAs200IsASuccess) {
  for (const AnswerCase& c : {
           AnswerCase{"the number 200", {200, R"({"code": 200})"}, true},
           AnswerCase{"the text 200", {200, R"({"code": "200"})"}, true},
           AnswerCase{"200 with an error status", {500, R"({"code": 200})"}, true},
           AnswerCase{"201", {200, R"({"code": 201})"}, false},
           AnswerCase{"the text 201", {200, R"({"code": "201"})"}, false},
           AnswerCase{"no code", {200, R"({"result": 200})"}, false},
           AnswerCase{"an array", {200, "[200]"}, false},
           AnswerCase{"not JSON", {200, "<html>busy</html>", "text/html"}, false},
           AnswerCase{"an empty body", {200, ""}, false},
       }) {
    SCOPED_TRACE(c.name);
    answerWith(c.answer);
    EXPECT_THAT(buy(), ElementsAre(c.accepted ? "didFinishedBilling:0" : "didFinishedBilling:-1"));
  }
}

TEST_F(BillingAnswerTest, AServiceThatIsDownFailsThePaidPurchase) {
  useServiceURL("http://127.0.0.1:" + std::to_string(testing::refusingPort()));
  EXPECT_THAT(buy(), ElementsAre("didFinishedBilling:-1"));
  EXPECT_TRUE(logHas("[verifyItem] response : (null)"));
  // The store transaction is already closed when the check fails, so the store holds nothing
  // pending for this purchase.
  EXPECT_THAT(host().sandboxStore().transactions(), IsEmpty()) << "finished before the check";
}

TEST_F(BillingAnswerTest, APaidPurchaseRaisesNothingUntilTheServiceAnswers) {
  const testing::SilentServer silent;
  useServiceURL(silent.baseURL());
  // Longer than the 0.3 settled below, so the quiet period is over before the request gives up,
  // and yet short enough for the wait at the end.
  TolvexNetwork::setTimeoutForTesting(1.0);
  ASSERT_TRUE(startPurchase(kGems));
  ASSERT_TRUE(press("pushBuy:"));
  // Waits for the check to start; otherwise the empty trace could merely mean that the purchase
  // had not got that far.
  ASSERT_TRUE(pumpUntil([] { return SdkFixture::logHas("[verifyItem] url : "); }));
  settle(0.3);
  EXPECT_THAT(trace, IsEmpty());
  ASSERT_TRUE(waitForBillingEvents(1));
  EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:-1"));
}

TEST_F(BillingAnswerTest, AReceiptCheckWithNobodySignedInSendsOnlyTheGameAndThePurchase) {
  TolvexBilling& billing = TolvexBilling::sharedInstance();
  // Fills in the purchase by hand, so the check can run without the store or a signed-in user.
  billing.setProductID(std::string(kGems));
  billing.setProductPrice(std::string("1200.00"));
  billing.setProductCurrency(std::string("KRW"));
  billing.setPurchaseReceipt(std::string("cmVjZWlwdA=="));
  answerWith({200, R"({"code": 200})"});
  ASSERT_TRUE(complete([](auto done) { TolvexPlatformAPI::verifyItem(done); }));
  EXPECT_THAT(trace, ElementsAre("completion:true"));
  // The exact match shows that no user key is sent at all, not even an empty one.
  EXPECT_THAT(serviceBodies("/Pay/chkReceipt.aspx"),
              ElementsAre(nlohmann::json({{"pGameIdx", testing::kGameKey},
                                          {"pMarket", "1"},
                                          {"pReceipt", "cmVjZWlwdA=="},
                                          {"pProductId", kGems},
                                          {"pAmount", "1200.00"},
                                          {"pCurrency", "KRW"}})));
  // The receipt did go out in the body, so the log must have hidden it.
  EXPECT_FALSE(logHas("cmVjZWlwdA==")) << logText();
}

TEST_F(BillingAnswerTest, APurchaseLogLeavesOutAnEmptyReasonAndCarriesNoReceipt) {
  // A receipt is present on purpose: the first body below would differ if it were sent along.
  TolvexBilling::sharedInstance().setPurchaseReceipt(std::string("cmVjZWlwdA=="));
  answerWith({200, R"({"code": "200"})"});
  ASSERT_TRUE(complete([](auto done) { TolvexPlatformAPI::logIAP(std::string("2"), std::string(), done); }));
  // Changed between the calls, so the first log is accepted by the text "200" and the second
  // refused by 500.
  answerWith({200, R"({"code": 500})"});
  ASSERT_TRUE(complete([](auto done) { TolvexPlatformAPI::logIAP(std::string("3"), std::string("declined"), done); }));
  EXPECT_THAT(trace, ElementsAre("completion:true", "completion:false"));
  const auto logs = serviceBodies("/Pay/logIAPCancel.aspx");
  ASSERT_THAT(logs, SizeIs(2));
  // The empty reason leaves no pReason member behind.
  EXPECT_EQ(logs[0], nlohmann::json({{"pGameIdx", testing::kGameKey}, {"pMarket", "1"}, {"pResponse", "2"}}));
  EXPECT_EQ(logs[1]["pReason"], "declined");
  EXPECT_EQ(countMessage("[logIAP] response : {\"code\":\"200\"}"), 1) << logText();
}

TEST(BillingAnswerHandlers, TellTheCompletionWhetherTheCodeIs200AndToleratesNone) {
  testing::SdkFixture env;
  struct Case {
    const char* answer;  // null: no answer
    bool accepted;
  };
  // The code is read leniently: " 200 apples" counts by its leading number and 200.7 loses its
  // fraction, so both give 200. A bare "200" or a JSON null is an answer without a code and is
  // refused, like no answer at all.
  for (const Case& c : {Case{R"({"code": 200})", true}, Case{R"({"code": "200"})", true},
                        Case{R"({"code": " 200 apples"})", true}, Case{R"({"code": 200.7})", true},
                        Case{R"({"code": 201})", false}, Case{R"({"code": null})", false}, Case{"{}", false},
                        Case{R"("200")", false}, Case{"null", false}, Case{nullptr, false}}) {
    SCOPED_TRACE(c.answer ? c.answer : "no answer");
    const std::optional<JSON> answer = c.answer ? std::optional<JSON>(JSON::parse(c.answer)) : std::nullopt;
    // Both handlers share one signature and must judge the code alike, so each answer goes through
    // both.
    for (const auto handler : {&TolvexPlatformAPI::verifyItemAnswerReceived, &TolvexPlatformAPI::logIAPAnswerReceived}) {
      // Starts empty, so a handler that never calls back fails the comparison instead of passing
      // for a refusal.
      std::optional<bool> told;
      handler(answer ? &*answer : nullptr, [&told](bool accepted) { told = accepted; });
      EXPECT_EQ(told, c.accepted);
      // Repeats the call without a completion, which the handlers have to accept for any of these
      // answers.
      handler(answer ? &*answer : nullptr, nullptr);
    }
  }
}

}  // namespace
}  // namespace tolvex::billingtest
