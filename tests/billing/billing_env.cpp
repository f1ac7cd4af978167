/*
 * Plays a purchase for the billing tests: sign in, ask for a product, press a button on the
 * payment sheet, and pump until the trace shows the outcome. The trace is the shared state: signIn
 * empties it first, and the billing helpers read it without removing entries, so a count covers
 * everything since the last clear. The wait helpers return whether their condition was met, so a
 * test asserts on them before it goes on.
 */
#include "billing_env.h"

#include <algorithm>

#include "billing/TolvexBilling.h"
#include "tolvex/platform/base64.h"

namespace tolvex::billingtest {

CatalogFile::CatalogFile(const std::string& text) { testing::writeFile(dir_.path() / "catalog.json", text); }

void BillingTest::SetUp() {
  // The options have to be filled in before the base SetUp is called below.
  fixtureOptions.sandbox = true;
  fixtureOptions.resourcesDir = TOLVEX_RESOURCES_DIR;
  fixtureOptions.storeCatalog = catalog.path();
  fixtureOptions.storeReceiptKey = kReceiptKey;
  SdkTest::SetUp();
}

void BillingTest::signIn() {
  trace.clear();
  TolvexSDK::Login(kPlatformGuest);
  advance(2);  // the wait for a push token
  ASSERT_TRUE(pumpUntil([this] { return std::ranges::count(trace, "didFinishedLogin") > 0; })) << ::testing::PrintToString(trace);
  // Only the login entry goes; a billing event raised during the sign-in stays for the test to
  // see.
  std::erase(trace, "didFinishedLogin");
}

std::shared_ptr<headless::HeadlessScreen> BillingTest::paymentSheet() {
  return host().screenHost().findPresented("StorePayment");
}

bool BillingTest::waitForSheet() {
  return pumpUntil([this] { return paymentSheet() != nullptr; });
}

bool BillingTest::press(const std::string& action) {
  const auto sheet = paymentSheet();
  return sheet && sheet->press(action);
}

bool BillingTest::startPurchase(const std::string& productIdentifier) {
  TolvexSDK::PurchaseItem(productIdentifier);
  return waitForSheet();
}

std::vector<std::string> BillingTest::billingEvents() const {
  std::vector<std::string> events;
  std::ranges::copy_if(trace, std::back_inserter(events),
                       [](const std::string& entry) { return entry.starts_with("didFinishedBilling"); });
  return events;
}

bool BillingTest::waitForBillingEvents(std::size_t count) {
  return pumpUntil([&] { return billingEvents().size() >= count; });
}

std::vector<nlohmann::json> BillingTest::bodiesFor(const std::string& path) { return sandbox().receivedBodies(path); }

std::string BillingTest::rememberReceipt() {
  const std::string receipt = textOrEmpty(TolvexBilling::sharedInstance().purchaseReceipt());
  rememberSecret(receipt);
  if (const auto bytes = platform::base64Decode(receipt)) {
    // Parsing without exceptions turns malformed text into a discarded value, which is_object()
    // then rejects.
    const auto signedReceipt = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (signedReceipt.is_object()) rememberSecret(signedReceipt.value("signature", ""));
  }
  return receipt;
}

}  // namespace tolvex::billingtest
