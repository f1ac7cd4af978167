/*
 * Keeps the one purchase record and the calls that work on it. purchaseItem empties it and lets
 * the store client fill it again, and verifyItem has its content checked by the service. purchase
 * and setPurchase copy it out and in, which lets PurchaseChecks lend the record to a waiting
 * transaction for the length of one call.
 */
#include "billing/TolvexBilling.h"

#include "account/TolvexPlatformAPI.h"
#include "billing/TolvexAppleIAP.h"
#include "billing/TolvexPurchaseChecks.h"
#include "util/TolvexLog.h"

TolvexBilling& TolvexBilling::sharedInstance() {
  static TolvexBilling* const instance = new TolvexBilling();  // never destroyed
  return *instance;
}

void TolvexBilling::purchaseItem(const tolvex::OptString& productIdentifier) {
  TolvexLog::pushLog("[TolvexBilling] purchaseItem : %@", productIdentifier);
  // Must come first: the store client writes the new product into the record during the next call,
  // and clearing afterwards would wipe it.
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

void TolvexBilling::verifyItem(TolvexPlatformAPI::ReceiptCheckCompletion completion) {
  const TolvexBilling& billing = sharedInstance();
  // The completion is dropped uncalled in this case.
  if (tolvex::isEmpty(billing.productID())) return;
  TolvexLog::pushLog("[TolvexBilling] verifyItem : %@", billing.productID());
  TolvexPlatformAPI::checkReceipt(std::move(completion));
}

void TolvexBilling::signedIn() {
  TolvexAppleIAP::observePaymentQueue();
  tolvex::billing::PurchaseChecks::shared().signedIn();
}

TolvexBilling::Purchase TolvexBilling::purchase() const {
  return {productID_, productPrice_, productCurrency_, purchaseReceipt_};
}

void TolvexBilling::setPurchase(const Purchase& purchase) {
  productID_ = purchase.productID;
  productPrice_ = purchase.productPrice;
  productCurrency_ = purchase.productCurrency;
  purchaseReceipt_ = purchase.purchaseReceipt;
}

// Makes the fields absent, whereas clearBillingInfo leaves them present with empty text.
void TolvexBilling::resetForTesting() {
  productID_.reset();
  productPrice_.reset();
  productCurrency_.reset();
  purchaseReceipt_.reset();
  transactionID_.reset();
  tolvex::billing::PurchaseChecks::shared().resetForTesting();
}
