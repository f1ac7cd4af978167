#pragma once

#include "tolvex/tolvex_export.h"

#include <string>

#include "account/TolvexPlatformAPI.h"
#include "tolvex/TolvexTypes.h"

// The purchase in flight: what the last purchase started buys, at what price,
// and the store's receipt once paid. Emptied when the next purchase starts,
// not when this one ends; one purchase at a time. Paid purchases waiting for
// their check are kept apart (PurchaseChecks), each with its own record.
class TOLVEX_EXPORT TolvexBilling {
 public:
  static TolvexBilling& sharedInstance();

  // What the record says of a purchase, its transaction identifier aside.
  struct Purchase {
    tolvex::OptString productID;
    tolvex::OptString productPrice;
    tolvex::OptString productCurrency;
    tolvex::OptString purchaseReceipt;
  };

  // Empties the record and has the store buy the product.
  static void purchaseItem(const tolvex::OptString& productIdentifier);
  static void clearBillingInfo();
  // Has the service check the recorded receipt and tells the completion its
  // verdict. Nothing without a product.
  static void verifyItem(TolvexPlatformAPI::ReceiptCheckCompletion completion);
  // Someone signed in: the payment queue is observed, and every paid
  // purchase waiting for its check is checked now.
  static void signedIn();

  [[nodiscard]] Purchase purchase() const;
  void setPurchase(const Purchase& purchase);

  TOLVEX_TEXT_FIELD(productID, setProductID)
  TOLVEX_TEXT_FIELD(productPrice, setProductPrice)        // "%.2f"
  TOLVEX_TEXT_FIELD(productCurrency, setProductCurrency)  // ISO 4217
  TOLVEX_TEXT_FIELD(purchaseReceipt, setPurchaseReceipt)  // standard Base64
  TOLVEX_TEXT_FIELD(transactionID, setTransactionID)

 public:
  // Forgets the record, as a new process would; for tests only.
  void resetForTesting();

  TolvexBilling(const TolvexBilling&) = delete;
  TolvexBilling& operator=(const TolvexBilling&) = delete;

 private:
  TolvexBilling() = default;
};
