/*
 * Keeps the one purchase record that the store client fills and the service requests read. A
 * purchase empties it, then hands over to TolvexAppleIAP; once a receipt is stored, verifyItem has
 * the service check it and raises the final event.
 */
#include "billing/TolvexBilling.h"

#include "account/TolvexPlatformAPI.h"
#include "billing/TolvexAppleIAP.h"
#include "runtime/TolvexEvents.h"
#include "util/TolvexLog.h"

TolvexBilling& TolvexBilling::sharedInstance() {
  static TolvexBilling* const instance = new TolvexBilling();  // never destroyed
  return *instance;
}

void TolvexBilling::purchaseItem(const tolvex::OptString& productIdentifier) {
  TolvexLog::pushLog("[TolvexBilling] purchaseItem : %@", productIdentifier);
  // Must run first: the store client writes the new product into the record, and clearing later
  // would erase it.
  clearBillingInfo();
  TolvexAppleIAP::purchaseItem(productIdentifier);
}

void TolvexBilling::clearBillingInfo() {
  TolvexBilling& billing = sharedInstance();
  billing.setProductID(std::string());
  billing.setProductPrice(std::string());
  billing.setProductCurrency(std::string());
  billing.setPurchaseReceipt(std::string());
  billing.setTransactionID(std::string());
  TolvexLog::pushLog("[TolvexBilling] clearBillingInfo");
}

void TolvexBilling::verifyItem() {
  const TolvexBilling& billing = sharedInstance();
  if (tolvex::isEmpty(billing.productID())) return;
  TolvexLog::pushLog("[TolvexBilling] verifyItem : %@", billing.productID());
  TolvexPlatformAPI::verifyItem([](bool accepted) {
    tolvex::raiseEvent(&TolvexSDKDelegate::didFinishedBilling, accepted ? tolvex::kBillingSucceeded : tolvex::kBillingFailed);
  });
}

// Makes the fields absent, whereas clearBillingInfo leaves them as empty texts.
void TolvexBilling::resetForTesting() {
  productID_.reset();
  productPrice_.reset();
  productCurrency_.reset();
  purchaseReceipt_.reset();
  transactionID_.reset();
}
