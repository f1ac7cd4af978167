// A payment the process did not live to finish: the store delivers it again
// at the next start, and it is checked once the player has signed in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "billing/TolvexBilling.h"
#include "runtime/TolvexEvents.h"
#include "billing_env.h"

namespace tolvex::billingtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using BillingRestartTest = BillingTest;

TEST_F(BillingRestartTest, APaymentInterruptedBeforeItsFinishIsCheckedAtTheNextStart) {
  signIn();
  const std::string account = textOrEmpty(TolvexSDK::getUser()->platformUID());
  ASSERT_TRUE(startPurchase(kGems));
  ASSERT_TRUE(press("pushBuy:"));
  // The process ends before the store's report reaches the SDK.
  restart();
  initSDK(kServiceModeAlpha, tracingDelegate());
  EXPECT_EQ(TolvexBilling::sharedInstance().productID(), std::nullopt) << "a new process has no purchase record";
  ASSERT_THAT(host().sandboxStore().transactions(), SizeIs(1));

  // Not before a sign-in: the check needs the account the purchase is for.
  settle();
  EXPECT_THAT(billingEvents(), IsEmpty());
  EXPECT_THAT(bodiesFor("/Pay/chkReceipt.aspx"), IsEmpty());

  TolvexSDK::Login(kPlatformGuest);
  advance(2);
  ASSERT_TRUE(waitForBillingEvents(1)) << ::testing::PrintToString(trace);
  EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:0"));
  const auto checks = bodiesFor("/Pay/chkReceipt.aspx");
  ASSERT_THAT(checks, SizeIs(1));
  EXPECT_EQ(checks[0]["pUserKey"], account);
  EXPECT_EQ(checks[0]["pProductId"], kGems) << "the product of the transaction's own payment";
  EXPECT_FALSE(checks[0].contains("pAmount")) << "no price the record never had";
  EXPECT_FALSE(checks[0].contains("pCurrency"));
  EXPECT_EQ(checks[0]["pReceipt"], rememberReceipt());
  EXPECT_TRUE(logHas("[completeTransaction] product of the transaction : com.example.gems100 (purchase record : (null))"));
  EXPECT_THAT(host().sandboxStore().transactions(), IsEmpty());

  // Checked and finished: the start after that delivers nothing.
  restart();
  initSDK(kServiceModeAlpha, tracingDelegate());
  trace.clear();
  signIn();
  settle();
  EXPECT_THAT(billingEvents(), IsEmpty());
  EXPECT_THAT(bodiesFor("/Pay/chkReceipt.aspx"), SizeIs(1));
  expectLogHidesSecrets();
}

// The service accepted the receipt, but the game never took the success (no
// delegate answered, or it was passed on and the process ended first): it is
// told at the next start, once, without another check.
TEST_F(BillingRestartTest, ASuccessTheGameDidNotTakeIsToldAtTheNextStartOnceWithoutAnotherCheck) {
  struct Case {
    const char* name;
    std::function<void()> loseTheEvent;
  };
  const std::vector<Case> cases{
      {"no delegate", [] { TolvexSDK::setDelgate(nullptr); }},
      {"passed on and lost",
       [] {
         auto dropping = std::make_shared<TolvexSDKDelegate>();
         dropping->didFinishedBilling = [](std::int32_t) { static_cast<void>(passEventOn()); };
         TolvexSDK::setDelgate(dropping);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    initSDK(kServiceModeAlpha, tracingDelegate());
    signIn();
    c.loseTheEvent();
    ASSERT_TRUE(startPurchase(kGems));
    ASSERT_TRUE(press("pushBuy:"));
    // Accepted, marked in the queue, and not finished.
    ASSERT_TRUE(pumpUntil([this] {
      const auto waiting = host().sandboxStore().transactions();
      return waiting.size() == 1 && waiting[0].receiptAccepted;
    }));
    const auto checks = bodiesFor("/Pay/chkReceipt.aspx").size();

    restart();
    trace.clear();
    initSDK(kServiceModeAlpha, tracingDelegate());
    ASSERT_TRUE(waitForBillingEvents(1));
    settle();
    EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:0"));
    EXPECT_EQ(bodiesFor("/Pay/chkReceipt.aspx").size(), checks) << "told without another check";
    EXPECT_TRUE(logHas("[completeTransaction] receipt accepted before : sbx-"));
    EXPECT_THAT(host().sandboxStore().transactions(), IsEmpty());

    restart();
    trace.clear();
    initSDK(kServiceModeAlpha, tracingDelegate());
    signIn();
    settle();
    EXPECT_THAT(billingEvents(), IsEmpty()) << "taken: never told again";
    restart();
  }
}

// A success nobody answered in this run is told again at the next sign-in.
TEST_F(BillingRestartTest, ASuccessNobodyAnsweredIsToldAgainAtTheNextSignIn) {
  signIn();
  TolvexSDK::setDelgate(nullptr);
  ASSERT_TRUE(startPurchase(kGems));
  ASSERT_TRUE(press("pushBuy:"));
  ASSERT_TRUE(pumpUntil([] { return SdkFixture::logHas("[TolvexBilling] receipt accepted : "); }));
  TolvexSDK::setDelgate(tracingDelegate());
  signIn();
  ASSERT_TRUE(waitForBillingEvents(1));
  EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:0"));
  EXPECT_THAT(host().sandboxStore().transactions(), IsEmpty());
  EXPECT_THAT(bodiesFor("/Pay/chkReceipt.aspx"), SizeIs(1));
}

TEST_F(BillingRestartTest, ACancelLeftUnfinishedIsReportedAtTheNextStart) {
  signIn();
  ASSERT_TRUE(startPurchase(kPass));
  ASSERT_TRUE(press("pushCancel:"));
  restart();
  initSDK(kServiceModeAlpha, tracingDelegate());
  TolvexSDK::Login(kPlatformGuest);
  advance(2);
  ASSERT_TRUE(waitForBillingEvents(1));
  EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:-2"));
  ASSERT_TRUE(pumpUntil([this] { return !bodiesFor("/Pay/logIAPCancel.aspx").empty(); }));
  EXPECT_EQ(bodiesFor("/Pay/logIAPCancel.aspx")[0]["pResponse"], "2") << logText();
}

}  // namespace
}  // namespace tolvex::billingtest
