/*
 * Takes a purchase from the product lookup to the outcome of its transaction. purchaseItem checks
 * that buying is possible and asks the store for the product; the response adds price and currency
 * to the TolvexBilling record and starts the payment. What the payment queue reports is then
 * sorted by state: failed, cancelled and restored transactions are finished and raised to the game
 * here, while paid ones go to PurchaseChecks, which settles them. The shared record is the only
 * state between these callbacks, so the product must be in it before the request goes out, and the
 * receipt before the hand-over.
 */
#include "billing/TolvexAppleIAP.h"

#include <fmt/format.h>

#include "account/TolvexPlatformAPI.h"
#include "billing/TolvexBilling.h"
#include "billing/TolvexPurchaseChecks.h"
#include "billing/TolvexPurchaseParameters.h"
#include "runtime/TolvexEvents.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/platform/base64.h"
#include "tolvex/platform/host.h"
#include "util/TolvexLog.h"
#include "util/TolvexMask.h"

using tolvex::platform::PaymentTransaction;
using tolvex::platform::TransactionState;

namespace {

tolvex::platform::StoreClient& store() { return tolvex::host().store(); }

// Raises the outcomes that end here: failure, cancel and restore. The success of a paid purchase
// is not raised this way; PurchaseChecks tells it through an event that reports back when the game
// has taken it.
void finishedBilling(std::int32_t code) { tolvex::raiseEvent(&TolvexSDKDelegate::didFinishedBilling, code); }

// The receipt check sends the record's product. A transaction whose product
// the record does not name (one left unfinished by an earlier run, or the
// first of two purchases started one after the other) would otherwise be
// checked as another product, or not at all: the record takes the product of
// the transaction's own payment, without a price the record does not know.
// The service then checks the price the receipt vouches for.
void recordProductOf(const PaymentTransaction& transaction) {
  TolvexBilling& billing = TolvexBilling::sharedInstance();
  // When the products match, the price and currency written by the product response stay.
  // Otherwise all three fields change together: with B at "4.99" in the record and a transaction
  // for A, the record becomes A with empty price and currency, so A is never sent with the price
  // of B.
  if (billing.productID() == transaction.productIdentifier) return;
  TolvexLog::pushLog("[completeTransaction] product of the transaction : %@ (purchase record : %@)",
                     transaction.productIdentifier, billing.productID());
  billing.setProductID(transaction.productIdentifier);
  billing.setProductPrice(std::string());
  billing.setProductCurrency(std::string());
}

}  // namespace

TolvexAppleIAP& TolvexAppleIAP::sharedInstance() {
  // The store is given this pointer as request delegate and queue observer, so it has to stay
  // valid for as long as the process runs.
  static TolvexAppleIAP* const instance = new TolvexAppleIAP();  // never destroyed
  return *instance;
}

bool TolvexAppleIAP::canMakePurchases() { return store().canMakePayments(); }

// Runs at each sign-in, each restore and each purchase that passes its checks, so the store can be
// given the same observer several times in one run.
void TolvexAppleIAP::observePaymentQueue() { store().addTransactionObserver(&sharedInstance()); }

void TolvexAppleIAP::purchaseItem(const tolvex::OptString& productIdentifier) {
  if (!canMakePurchases()) {
    TolvexLog::pushLog("[purchaseItem] IAP is disabled. - %@", productIdentifier);
    return;
  }
  // From here on the identifier is present and not empty, which the dereference in the product
  // request relies on.
  if (tolvex::isEmpty(productIdentifier)) return;
  // A receipt is checked for a player: no money is taken that nobody could be credited with.
  if (!tolvex::billing::playerSignedIn()) {
    TolvexLog::pushLog("[purchaseItem] nobody is signed in. - %@", productIdentifier);
    finishedBilling(tolvex::kBillingFailed);
    return;
  }
  // The product goes in before the request because the response handler adds only price and
  // currency to the record it finds. The observer is registered before the request too, so that it
  // is in place when the payment produces a transaction.
  TolvexBilling::sharedInstance().setProductID(productIdentifier);
  observePaymentQueue();
  requestProUpgradeProductData(*productIdentifier);
  TolvexLog::pushLog("[TolvexAppleIAP] purchaseItem : %@", productIdentifier);
}

void TolvexAppleIAP::requestProUpgradeProductData(const std::string& productIdentifier) {
  TolvexLog::pushLog("[TolvexAppleIAP] requestProUpgradeProductData : %@", productIdentifier);
  // One identifier per request, which is why the response handler looks at the first product
  // alone.
  store().startProductsRequest({productIdentifier}, &sharedInstance());
}

void TolvexAppleIAP::startPurchase(const tolvex::platform::StoreProduct& product) {
  TolvexLog::pushLog("[startPurchase] start to purchase item : %@", tolvex::platform::describe(product));
  store().addPayment(product);
}

void TolvexAppleIAP::restoreCompletedTranscations() {
  TolvexLog::pushLog("[TolvexAppleIAP] restoreCompletedTranscations");
  // Restored transactions arrive through the observer, so it is registered before the restore
  // starts.
  observePaymentQueue();
  store().restoreCompletedTransactions();
}

void TolvexAppleIAP::productsRequestDidReceiveResponse(const tolvex::platform::ProductsResponse& response) {
  // Any invalid identifier ends the purchase, even if the response also lists products. No payment
  // has been added at this point, so there is no transaction to finish, just a result to raise.
  if (!response.invalidProductIdentifiers.empty()) {
    TolvexLog::pushLog("[productsRequest] invalid ProductID.");
    finishedBilling(tolvex::kBillingFailed);
    return;
  }
  if (response.products.empty()) {
    TolvexLog::pushLog("[productsRequest] didReceiveResponse... products is none.");
    finishedBilling(tolvex::kBillingFailed);
    return;
  }
  const tolvex::platform::StoreProduct& product = response.products.front();
  TolvexBilling& billing = TolvexBilling::sharedInstance();
  // Two decimals whatever the currency: 4.9 becomes "4.90" and 1200 becomes "1200.00". Price and
  // currency have to be in the record before startPurchase, since the copy PurchaseChecks keeps of
  // a paid purchase is taken from it.
  billing.setProductPrice(fmt::format("{:.2f}", product.priceValue()));
  billing.setProductCurrency(product.currencyCode);
  TolvexLog::pushLog("[productsRequest] price : %@, currency : %@", billing.productPrice(), billing.productCurrency());
  startPurchase(product);
}

void TolvexAppleIAP::requestDidFailWithError(const tolvex::platform::StoreError& error) {
  // The lookup failed before any payment was added, so raising the result is all that is needed.
  // The record keeps its product until the next purchase clears it.
  finishedBilling(tolvex::kBillingFailed);
  TolvexLog::pushLog("[didFailWithError] error : %@", tolvex::platform::describe(error));
}

void TolvexAppleIAP::paymentQueueUpdatedTransactions(const std::vector<PaymentTransaction>& transactions) {
  // One call may bring several transactions, and all of them pass through the same record. This
  // works because PurchaseChecks copies the record as soon as it is handed a newly paid
  // transaction, before the next one overwrites it.
  for (const PaymentTransaction& transaction : transactions) {
    switch (transaction.transactionState) {
      case TransactionState::purchased:
        completeTransaction(transaction);
        break;
      case TransactionState::failed:
        failedTransaction(transaction);
        break;
      case TransactionState::restored:
        restoreTransaction(transaction);
        break;
      // Neither state has an outcome yet, so nothing is finished and no event is raised.
      case TransactionState::purchasing:
      case TransactionState::deferred:
        break;
    }
  }
}

// Fills the record first, receipt and then product, and hands the transaction over last, because
// PurchaseChecks::paid takes its copy of the record during that call.
void TolvexAppleIAP::completeTransaction(const PaymentTransaction& transaction) {
  TolvexLog::pushLog("[completeTransaction] transaction : %@", tolvex::platform::describe(transaction));
  TolvexBilling& billing = TolvexBilling::sharedInstance();
  billing.setPurchaseReceipt(std::string());
  billing.setPurchaseReceipt(tolvex::platform::base64Encode(transaction.transactionReceipt));
  // The receipt is what the service accepts as proof of payment, so the log gets it masked.
  TolvexLog::pushLog("[completeTransaction] transaction receipt : %@",
                     tolvex::maskSecret(tolvex::textOrEmpty(billing.purchaseReceipt())));
  recordProductOf(transaction);
  // The mark comes from an earlier check that the service accepted, with the game not yet having
  // taken the success. Such a transaction skips a second check and goes straight to telling the
  // game.
  if (transaction.receiptAccepted) {
    TolvexLog::pushLog("[completeTransaction] receipt accepted before : %@", transaction.transactionIdentifier);
    tolvex::billing::PurchaseChecks::shared().accepted(transaction);
    return;
  }
  finishTransaction(transaction, tolvex::kBillingSucceeded);
}

// Leaves the record and the receipt check out of it: a restored transaction is finished at once
// and raised with the restore code.
void TolvexAppleIAP::restoreTransaction(const PaymentTransaction& transaction) {
  TolvexLog::pushLog("[restoreTransaction] transaction : %@", tolvex::platform::describe(transaction));
  finishTransaction(transaction, tolvex::kBillingSucceededRestore);
}

void TolvexAppleIAP::failedTransaction(const PaymentTransaction& transaction) {
  // A failed transaction without an error counts as an unknown error, and so ends as failed and
  // not as cancelled.
  const long code = transaction.error ? transaction.error->code : tolvex::platform::kStoreErrorUnknown;
  TolvexLog::pushLog("[failedTransaction] transaction : %d", code);
  finishTransaction(transaction, code == tolvex::platform::kStoreErrorPaymentCancelled ? tolvex::kBillingCanceled
                                                                                       : tolvex::kBillingFailed);
}

void TolvexAppleIAP::finishTransaction(const PaymentTransaction& transaction, std::int32_t wasSuccessful) {
  // A paid transaction stays in the queue until the service has answered for good.
  if (wasSuccessful != tolvex::kBillingSucceeded) store().finishTransaction(transaction);
  // Covers cancels as well as failures. The log request gets an empty completion, so the result is
  // raised below without waiting for the service's answer; a transaction without an error is
  // logged with the default one.
  if (wasSuccessful != tolvex::kBillingSucceeded && wasSuccessful != tolvex::kBillingSucceededRestore) {
    const tolvex::platform::StoreError error = transaction.error.value_or(tolvex::platform::StoreError{});
    TolvexPlatformAPI::logIAP(fmt::format("{}", error.code), error.localizedDescription, {});
  }
  switch (wasSuccessful) {
    case tolvex::kBillingSucceeded:
      TolvexLog::pushLog("[finishTransaction] EBILLING_SUCCESSED");
      // No event is raised on this path. The game hears of the purchase from PurchaseChecks, after
      // the receipt check has been answered.
      tolvex::billing::PurchaseChecks::shared().paid(transaction);
      break;
    case tolvex::kBillingSucceededRestore:
      TolvexLog::pushLog("[finishTransaction] EBILLING_SUCCESSED_RESTORE");
      finishedBilling(tolvex::kBillingSucceededRestore);
      break;
    case tolvex::kBillingCanceled:
      TolvexLog::pushLog("[finishTransaction] EBILLING_CANCELED");
      finishedBilling(tolvex::kBillingCanceled);
      break;
    case tolvex::kBillingFailed:
      TolvexLog::pushLog("[finishTransaction] CRBILLING_FAILED");
      finishedBilling(tolvex::kBillingFailed);
      break;
    default:
      break;
  }
}

void TolvexAppleIAP::paymentQueueRestoreCompletedTransactionsFailedWithError(const tolvex::platform::StoreError& error) {
  TolvexLog::pushLog("restoreCompletedTransactionsFailedWithError : %@", tolvex::platform::describe(error));
  for (const PaymentTransaction& transaction : store().transactions()) {
    // Paid and not yet answered for good: finishing it would lose it.
    if (transaction.transactionState == TransactionState::purchased) continue;
    store().finishTransaction(transaction);
  }
}

// Logging is enough here: the restored transactions themselves are handled one by one in
// paymentQueueUpdatedTransactions.
void TolvexAppleIAP::paymentQueueRestoreCompletedTransactionsFinished() {
  TolvexLog::pushLog("[productsRequest] paymentQueueRestoreCompletedTransactionsFinished : %@", store().description());
}
