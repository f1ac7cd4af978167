#pragma once

#include "tolvex/tolvex_export.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tolvex/TolvexTypes.h"
#include "tolvex/platform/store.h"

// The SDK's client of the host's application store: it looks the product up,
// has the store take the payment, and hands what the payment queue reports to
// the purchase record (TolvexBilling). It is the store's product-request
// delegate and the payment queue's observer.
class TOLVEX_EXPORT TolvexAppleIAP final : public tolvex::platform::ProductsRequestDelegate,
                                           public tolvex::platform::PaymentTransactionObserver {
 public:
  static TolvexAppleIAP& sharedInstance();

  static bool canMakePurchases();
  static void purchaseItem(const tolvex::OptString& productIdentifier);
  static void requestProUpgradeProductData(const std::string& productIdentifier);
  static void startPurchase(const tolvex::platform::StoreProduct& product);
  static void restoreCompletedTranscations();
  // Makes sure the shared instance observes the payment queue of the host's
  // store. Transactions left unfinished, from this run or an earlier one,
  // then come to it.
  static void observePaymentQueue();

  // --- Called by the store ---
  void productsRequestDidReceiveResponse(const tolvex::platform::ProductsResponse& response) override;
  void requestDidFailWithError(const tolvex::platform::StoreError& error) override;
  void paymentQueueUpdatedTransactions(const std::vector<tolvex::platform::PaymentTransaction>& transactions) override;
  void paymentQueueRestoreCompletedTransactionsFailedWithError(const tolvex::platform::StoreError& error) override;
  void paymentQueueRestoreCompletedTransactionsFinished() override;

  // --- Its own steps ---
  void completeTransaction(const tolvex::platform::PaymentTransaction& transaction);
  void restoreTransaction(const tolvex::platform::PaymentTransaction& transaction);
  void failedTransaction(const tolvex::platform::PaymentTransaction& transaction);
  // Finishes the transaction, reports a failure to the service, and ends the
  // purchase with the result. A paid one (0) is not finished: it waits in the
  // queue for the receipt check's definitive answer (PurchaseChecks).
  void finishTransaction(const tolvex::platform::PaymentTransaction& transaction, std::int32_t wasSuccessful);

  TolvexAppleIAP(const TolvexAppleIAP&) = delete;
  TolvexAppleIAP& operator=(const TolvexAppleIAP&) = delete;

 private:
  TolvexAppleIAP() = default;
};
