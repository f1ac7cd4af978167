// A payment the process did not live to finish: the store delivers it again
// at the next start, and it is checked once the player has signed in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "billing/TolvexBilling.h"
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
