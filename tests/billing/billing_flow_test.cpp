// A purchase from the game's call to its end: the product request, the
// payment sheet, the receipt check or the purchase log, and the one event.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "billing/TolvexAppleIAP.h"
#include "billing/TolvexBilling.h"
#include "billing_env.h"
#include "log_lines.h"

namespace tolvex::billingtest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using BillingFlowTest = BillingTest;

const TolvexBilling& record() { return TolvexBilling::sharedInstance(); }

// The full path of a paid purchase: the record is filled before the sheet shows, the receipt is
// checked once, and only then does the game hear 0 and the store's queue become empty.
TEST_F(BillingFlowTest, APaidPurchaseSucceedsOnceTheServiceAcceptedItsReceipt) {
  signIn();
  ASSERT_TRUE(startPurchase(kGems));
  EXPECT_EQ(record().productID(), kGems);
  EXPECT_EQ(record().productPrice(), "1200.00");
  EXPECT_EQ(record().productCurrency(), "KRW");
  // A started purchase has an empty receipt, not a missing one; the real one is there after the
  // payment.
  EXPECT_EQ(record().purchaseReceipt(), "");
  EXPECT_EQ(paymentSheet()->text("labelProduct"), "100 gems");
  // signIn removed its own login entry, so an empty trace means nothing was raised before the
  // player pressed a button.
  EXPECT_THAT(trace, IsEmpty());

  ASSERT_TRUE(press("pushBuy:"));
  ASSERT_TRUE(waitForBillingEvents(1));
  EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:0"));
  EXPECT_EQ(paymentSheet(), nullptr);

  const auto checks = bodiesFor("/Pay/chkReceipt.aspx");
  ASSERT_THAT(checks, SizeIs(1));
  const auto user = TolvexSDK::getUser();
  // Has to come before expectLogHidesSecrets at the end: it registers the receipt and its
  // signature as secrets to look for in the log.
  const std::string receipt = rememberReceipt();
  EXPECT_FALSE(receipt.empty());
  // The whole body is compared, so an extra field fails the test as well as a missing or wrong
  // one.
  EXPECT_EQ(checks[0], nlohmann::json({{"pGameIdx", testing::kGameKey},
                                       {"pUserKey", textOrEmpty(user->platformUID())},
                                       {"pLinkToken", textOrEmpty(user->gameToken())},
                                       {"pMarket", "1"},
                                       {"pReceipt", receipt},
                                       {"pProductId", kGems},
                                       {"pAmount", "1200.00"},
                                       {"pCurrency", "KRW"}}));
  EXPECT_THAT(bodiesFor("/Pay/logIAPCancel.aspx"), IsEmpty());
  // Finished once the game took its success: the store delivers it no more.
  EXPECT_THAT(host().sandboxStore().transactions(), IsEmpty());
  EXPECT_TRUE(logHas("[TolvexBilling] receipt accepted : sbx-"));
  EXPECT_TRUE(logHas("[TolvexBilling] success taken by the game : sbx-"));

  // These steps must be logged exactly once, which also catches a step that runs twice. The
  // receipt itself appears only as asterisks.
  for (const std::string line : {"[TolvexBilling] purchaseItem : com.example.gems100", "[TolvexBilling] clearBillingInfo",
                                 "[TolvexAppleIAP] requestProUpgradeProductData : com.example.gems100",
                                 "[TolvexAppleIAP] purchaseItem : com.example.gems100",
                                 "[productsRequest] price : 1200.00, currency : KRW",
                                 "[completeTransaction] transaction receipt : ********",
                                 "[finishTransaction] EBILLING_SUCCESSED", "[TolvexBilling] verifyItem : com.example.gems100"}) {
    EXPECT_EQ(countMessage(line), 1) << line << "\n" << logText();
  }
  // The lines from here on contain parts that differ from run to run, such as the transaction
  // identifier, so only their beginnings are looked for.
  EXPECT_TRUE(logHas("[startPurchase] start to purchase item : <StoreProduct com.example.gems100"));
  EXPECT_TRUE(logHas("[completeTransaction] transaction : <PaymentTransaction sbx-"));
  EXPECT_TRUE(logHas("[verifyItem] url : " + sandbox().baseURL() + "/Pay/chkReceipt.aspx? body : "));
  EXPECT_TRUE(logHas("[verifyItem] response : "));
  expectLogHidesSecrets();
}

// The catalog's "1200" becomes "1200.00" even for KRW, while "0.99" stays as it is.
TEST_F(BillingFlowTest, ThePriceIsRecordedWithTwoDecimalsInItsCurrency) {
  struct Case {
    const char* product;
    const char* price;
    const char* currency;
  };
  signIn();
  for (const Case& c : {Case{kGems, "1200.00", "KRW"}, Case{kPass, "0.99", "USD"}}) {
    SCOPED_TRACE(c.product);
    // The wait below counts the whole trace, so a cancel left over from the first product would
    // satisfy it at once.
    trace.clear();
    ASSERT_TRUE(startPurchase(c.product));
    EXPECT_EQ(record().productPrice(), c.price);
    EXPECT_EQ(record().productCurrency(), c.currency);
    // Cancelling ends this payment, so the next round's startPurchase does not find the sheet of
    // this one.
    ASSERT_TRUE(press("pushCancel:"));
    ASSERT_TRUE(waitForBillingEvents(1));
  }
}

// Two numbers describe the same cancel: the game is told -2, while the log request carries the
// store's own code, 2, as text.
TEST_F(BillingFlowTest, ACancelledPaymentEndsInMinusTwoAfterOnePurchaseLogWithTheCancelCode) {
  signIn();
  ASSERT_TRUE(startPurchase(kPass));
  ASSERT_TRUE(press("pushCancel:"));
  ASSERT_TRUE(waitForBillingEvents(1));
  EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:-2"));
  // The event and the log request are waited for separately, so the test does not depend on which
  // comes first.
  ASSERT_TRUE(pumpUntil([this] { return !bodiesFor("/Pay/logIAPCancel.aspx").empty(); }));
  // Gives a second log request or event time to turn up before the counts below are taken as
  // final.
  settle();
  const auto logs = bodiesFor("/Pay/logIAPCancel.aspx");
  ASSERT_THAT(logs, SizeIs(1));
  const auto user = TolvexSDK::getUser();
  EXPECT_EQ(logs[0], nlohmann::json({{"pGameIdx", testing::kGameKey},
                                     {"pUserKey", textOrEmpty(user->platformUID())},
                                     {"pLinkToken", textOrEmpty(user->gameToken())},
                                     {"pMarket", "1"},
                                     {"pProductId", kPass},
                                     {"pAmount", "0.99"},
                                     {"pCurrency", "USD"},
                                     {"pResponse", "2"},
                                     {"pReason", "The payment was cancelled."}}));
  EXPECT_THAT(bodiesFor("/Pay/chkReceipt.aspx"), IsEmpty());
  EXPECT_EQ(countMessage("[failedTransaction] transaction : 2"), 1);
  EXPECT_EQ(countMessage("[finishTransaction] EBILLING_CANCELED"), 1);
  EXPECT_TRUE(logHas("[logIAP] url : " + sandbox().baseURL() + "/Pay/logIAPCancel.aspx? body : "));
  EXPECT_THAT(billingEvents(), SizeIs(1));
  expectLogHidesSecrets();
}

// The game gets -1 whatever the store's error was; the code itself goes only into the log request,
// so 3 is sent as "3" and 4 as "4".
TEST_F(BillingFlowTest, APaymentTheStoreFailsEndsInMinusOneAfterALogOfItsError) {
  struct Case {
    const char* name;
    int code;
    const char* description;
  };
  signIn();
  for (const Case& c : {Case{"declined", 3, "The card was declined."}, Case{"no description", 4, ""}}) {
    SCOPED_TRACE(c.name);
    trace.clear();
    // Received requests pile up like the trace. Without this the second round would find the first
    // round's log and fail the count of one.
    sandbox().clearReceivedRequests();
    // Applies to the next payment only, so it is set again in each round before the purchase
    // starts.
    host().sandboxStore().failNextPayment({c.code, c.description});
    ASSERT_TRUE(startPurchase(kGems));
    ASSERT_TRUE(press("pushBuy:"));
    ASSERT_TRUE(waitForBillingEvents(1));
    EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:-1"));
    ASSERT_TRUE(pumpUntil([this] { return !bodiesFor("/Pay/logIAPCancel.aspx").empty(); }));
    const auto logs = bodiesFor("/Pay/logIAPCancel.aspx");
    ASSERT_THAT(logs, SizeIs(1));
    EXPECT_EQ(logs[0]["pResponse"], std::to_string(c.code));
    // An empty description leaves pReason out of the body instead of sending it empty.
    if (*c.description == '\0') {
      EXPECT_FALSE(logs[0].contains("pReason")) << logs[0];
    } else {
      EXPECT_EQ(logs[0]["pReason"], c.description);
    }
    EXPECT_FALSE(logs[0].contains("pReceipt"));
    EXPECT_THAT(bodiesFor("/Pay/chkReceipt.aspx"), IsEmpty());
  }
}

TEST_F(BillingFlowTest, AProductTheStoreDoesNotKnowEndsInOneFailureAndNoPayment) {
  signIn();
  // This identifier is not in kCatalogText, so the purchase ends at the product request, before a
  // payment exists.
  TolvexSDK::PurchaseItem("com.example.gold");
  ASSERT_TRUE(waitForBillingEvents(1));
  // One event has already arrived; settling shows that no second one, and no request to the
  // service, follows it.
  settle();
  EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:-1"));
  EXPECT_EQ(countMessage("[productsRequest] invalid ProductID."), 1);
  EXPECT_EQ(paymentSheet(), nullptr);
  EXPECT_THAT(host().sandboxStore().transactions(), IsEmpty());
  EXPECT_THAT(bodiesFor("/Pay/chkReceipt.aspx"), IsEmpty());
  EXPECT_THAT(bodiesFor("/Pay/logIAPCancel.aspx"), IsEmpty());
}

// The empty answer is handed straight to the receiver, with no sign-in and no store request, so
// the whole trace can be compared and not just its billing events.
TEST_F(BillingFlowTest, AnAnswerWithoutProductsEndsInFailure) {
  TolvexAppleIAP::sharedInstance().productsRequestDidReceiveResponse({});
  EXPECT_THAT(trace, ElementsAre("didFinishedBilling:-1"));
  EXPECT_EQ(countMessage("[productsRequest] didReceiveResponse... products is none."), 1);
}

// A receipt is checked for a player: before a sign-in no money is taken.
TEST_F(BillingFlowTest, APurchaseBeforeAnyoneSignedInTakesNoMoney) {
  // The refusal comes before the product request: the game hears -1, and the log has no request
  // line for the product.
  TolvexSDK::PurchaseItem(kGems);
  ASSERT_TRUE(waitForBillingEvents(1));
  settle();
  EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:-1"));
  EXPECT_EQ(countMessage("[purchaseItem] nobody is signed in. - com.example.gems100"), 1);
  EXPECT_EQ(countMessage("[TolvexAppleIAP] requestProUpgradeProductData : com.example.gems100"), 0);
  EXPECT_EQ(paymentSheet(), nullptr);
  EXPECT_THAT(host().sandboxStore().transactions(), IsEmpty());
  EXPECT_THAT(bodiesFor("/Pay/chkReceipt.aspx"), IsEmpty());

  // Signed out again: the same.
  signIn();
  TolvexSDK::getUser()->clearUserProfile();
  // Drops whatever the sign-in and the clearing of the profile raised, so the event waited for
  // next belongs to the second attempt.
  trace.clear();
  TolvexSDK::PurchaseItem(kGems);
  ASSERT_TRUE(waitForBillingEvents(1));
  EXPECT_EQ(paymentSheet(), nullptr);
}

// The record is emptied before the identifier is judged, so even a refused call wipes the purchase
// under way. The game gets no event for it, unlike the -1 for an unknown product.
TEST_F(BillingFlowTest, AnEmptyIdentifierIsRefusedSilentlyButEmptiesTheRecord) {
  signIn();
  // Fills the record first; otherwise the empty fields below would prove nothing.
  ASSERT_TRUE(startPurchase(kPass));
  TolvexSDK::PurchaseItem("");
  settle();
  EXPECT_THAT(trace, IsEmpty());
  EXPECT_EQ(record().productID(), "");
  EXPECT_EQ(record().productPrice(), "");
  EXPECT_EQ(countMessage("[TolvexAppleIAP] purchaseItem : "), 0);
  EXPECT_EQ(countMessage("[TolvexAppleIAP] requestProUpgradeProductData : "), 0);
}

// The record belongs to the last purchase started: a second one empties it
// and the first one's payment is still checked as what it bought.
TEST_F(BillingFlowTest, ASecondPurchaseWhileTheFirstIsUnderWayLeavesBothChecked) {
  signIn();
  ASSERT_TRUE(startPurchase(kGems));
  // Kept for comparison: the sheet on show must still be this very one after the second purchase
  // has its price.
  const auto firstSheet = paymentSheet();
  TolvexSDK::PurchaseItem(kPass);
  // The identifier is set during the call itself, while price and currency stay empty until the
  // store answers the product request.
  EXPECT_EQ(record().productID(), kPass);
  EXPECT_EQ(record().productPrice(), "");
  EXPECT_EQ(record().productCurrency(), "");
  EXPECT_EQ(record().purchaseReceipt(), "");
  ASSERT_TRUE(pumpUntil([] { return record().productPrice() == "0.99"; }));
  EXPECT_EQ(paymentSheet(), firstSheet) << "one payment sheet at a time";

  ASSERT_TRUE(press("pushBuy:"));
  ASSERT_TRUE(waitForBillingEvents(1));
  // The second payment waits behind the first, so its sheet appears only after the first has been
  // dealt with.
  ASSERT_TRUE(waitForSheet());
  EXPECT_EQ(paymentSheet()->text("labelProduct"), "Season pass");
  ASSERT_TRUE(press("pushBuy:"));
  ASSERT_TRUE(waitForBillingEvents(2));
  EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:0", "didFinishedBilling:0"));
  const auto checks = bodiesFor("/Pay/chkReceipt.aspx");
  ASSERT_THAT(checks, SizeIs(2));
  // The record already names the pass at this point, so the product has to come from the payment
  // itself.
  EXPECT_EQ(checks[0]["pProductId"], kGems);
  EXPECT_EQ(checks[1]["pProductId"], kPass);
  // When the first payment is pressed the record holds "0.99", the price of the pass. Sending it
  // with the gems would report a wrong amount, so the field is left out of both checks.
  for (const auto& check : checks) EXPECT_FALSE(check.contains("pAmount")) << "a price of another purchase";
}

TEST_F(BillingFlowTest, WithoutADelegateEverythingRunsAndNothingIsRaised) {
  signIn();
  // Only after signIn, which waits for a login entry that the delegate writes to the trace.
  TolvexSDK::setDelgate(nullptr);
  ASSERT_TRUE(startPurchase(kPass));
  ASSERT_TRUE(press("pushCancel:"));
  // With no delegate there is no billing event to wait for, so the request the sandbox received
  // marks the end of the cancel.
  ASSERT_TRUE(pumpUntil([this] { return !bodiesFor("/Pay/logIAPCancel.aspx").empty(); }));
  ASSERT_TRUE(startPurchase(kGems));
  ASSERT_TRUE(press("pushBuy:"));
  // For the same reason the logged answer to the receipt check marks the end of the paid purchase.
  ASSERT_TRUE(pumpUntil([] { return SdkFixture::logHas("[verifyItem] response : "); }));
  EXPECT_THAT(trace, IsEmpty());
  EXPECT_THAT(bodiesFor("/Pay/chkReceipt.aspx"), SizeIs(1));
}

// A restored purchase is told as 1, so the game can tell it from a new one, which is told as 0.
TEST_F(BillingFlowTest, ARestoreRaisesOneForEachPurchaseItDeliversAgain) {
  signIn();
  ASSERT_TRUE(startPurchase(kPass));
  ASSERT_TRUE(press("pushBuy:"));
  ASSERT_TRUE(waitForBillingEvents(1));
  // Removes the 0 of the original purchase, so that the wait below is met only by the restore.
  trace.clear();
  TolvexAppleIAP::restoreCompletedTranscations();
  ASSERT_TRUE(waitForBillingEvents(1));
  settle();
  EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:1"));
  EXPECT_EQ(countMessage("[TolvexAppleIAP] restoreCompletedTranscations"), 1);
  EXPECT_TRUE(logHas("[restoreTransaction] transaction : <PaymentTransaction sbx-"));
  EXPECT_EQ(countMessage("[finishTransaction] EBILLING_SUCCESSED_RESTORE"), 1);
  EXPECT_TRUE(logHas("[productsRequest] paymentQueueRestoreCompletedTransactionsFinished : <SandboxStore"));
  // The one check counted here is that of the original purchase.
  EXPECT_THAT(bodiesFor("/Pay/chkReceipt.aspx"), SizeIs(1)) << "a restore is not checked again";
}

// A plain TEST without the fixture, so no host is installed. The call goes to TolvexBilling
// directly and not through TolvexSDK.
TEST(BillingWithoutAHost, TheDetachedHostAllowsNoPayment) {
  EXPECT_FALSE(TolvexAppleIAP::canMakePurchases());
  TolvexBilling::purchaseItem(std::string(kGems));
  EXPECT_EQ(TolvexBilling::sharedInstance().productID(), "") << "emptied, and not set";
}

// Stores that cannot serve: the flow ends as the kind of failure says.
class BillingStoreTroubleTest : public BillingTest {
 protected:
  // Installs the SDK again with another store and without the sandbox service. It works on a copy,
  // so fixtureOptions keeps what SetUp put there.
  void useStore(const std::string& catalogPath, const std::string& receiptKey) {
    testing::SdkFixtureOptions options = fixtureOptions;
    options.sandbox = false;
    options.storeCatalog = catalogPath;
    options.storeReceiptKey = receiptKey;
    install(options);
  }
};

TEST_F(BillingStoreTroubleTest, AProductRequestThatFailsEndsInFailure) {
  // The price is a bare number here, where kCatalogText has text, and currency and title are
  // absent.
  const CatalogFile malformed(R"({"products": [{"identifier": "com.example.gems100", "price": 1200}]})");
  // The second path names a file that this test does not create, so a catalog that cannot be read
  // is covered beside one that cannot be used.
  for (const std::string& path : {malformed.path(), (dataDir() / "missing.json").string()}) {
    SCOPED_TRACE(path);
    useStore(path, kReceiptKey);
    // The player a sign-in leaves; no request reaches the service.
    TolvexSDK::getUser()->setPlatformUID(std::string("U-player"));
    // Both values are set by hand because a purchase with nobody signed in is refused earlier and
    // would not reach the catalog.
    TolvexSDK::getUser()->setGameToken(std::string("game-token"));
    TolvexSDK::PurchaseItem(kGems);
    ASSERT_TRUE(waitForBillingEvents(1));
    settle();
    EXPECT_THAT(billingEvents(), ElementsAre("didFinishedBilling:-1"));
    // The error names the catalog's path, which ties the failure to this round's file.
    EXPECT_TRUE(logHas("[didFailWithError] error : <StoreError code: 0, \"the store catalog " + path));
    EXPECT_EQ(paymentSheet(), nullptr);
  }
}

// Nobody is signed in here either, yet the log speaks of disabled payments and no -1 is raised:
// whether payments are allowed is decided before the player is looked at.
TEST_F(BillingStoreTroubleTest, WithoutPaymentsAllowedNothingIsAskedAndNothingRaised) {
  useStore(catalog.path(), "");
  TolvexSDK::PurchaseItem(kGems);
  settle();
  EXPECT_THAT(trace, IsEmpty());
  EXPECT_EQ(countMessage("[purchaseItem] IAP is disabled. - com.example.gems100"), 1);
  EXPECT_EQ(countMessage("[TolvexAppleIAP] requestProUpgradeProductData : com.example.gems100"), 0);
  EXPECT_EQ(paymentSheet(), nullptr);
}

// What is left is finished, but never a paid purchase still waiting for its
// check: finishing it would lose it.
TEST_F(BillingStoreTroubleTest, AFailedRestoreRaisesNothingAndKeepsAPaidPurchase) {
  useStore(catalog.path(), "");
  // Puts a transaction with a receipt into the store's file, as if an earlier run had left it
  // there; the restart after it lets a new run begin with that file.
  testing::writeFile(dataDir() / "store-transactions.json", R"({"version": 1, "purchases": [], "transactions": [
    {"transactionIdentifier": "sbx-paid", "productIdentifier": "com.example.gems100", "state": 1, "date": 1,
     "receipt": "eA=="}]})");
  restart();
  TolvexAppleIAP::restoreCompletedTranscations();
  settle();
  // A failed restore shows only in the log; the game gets no event, not even a failure.
  EXPECT_THAT(trace, IsEmpty());
  EXPECT_TRUE(logHas("restoreCompletedTransactionsFailedWithError : <StoreError code: 4"));
  const auto left = host().sandboxStore().transactions();
  ASSERT_THAT(left, SizeIs(1));
  // The identifier shows that the entry left in the queue is the one written above.
  EXPECT_EQ(left[0].transactionIdentifier, "sbx-paid");
}

}  // namespace
}  // namespace tolvex::billingtest
