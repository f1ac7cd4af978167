#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk_fixture.h"
#include "tolvex/headless/headless_screen.h"

namespace tolvex::billingtest {

inline constexpr const char* kReceiptKey = "sandbox-store-key-for-tests";
inline constexpr const char* kGems = "com.example.gems100";  // 1200 KRW
inline constexpr const char* kPass = "com.example.pass";     // 0.99 USD
inline constexpr const char* kCatalogText = R"({"products": [
  {"identifier": "com.example.gems100", "price": "1200", "currency": "KRW", "title": "100 gems"},
  {"identifier": "com.example.pass", "price": "0.99", "currency": "USD", "title": "Season pass"}]})";

// Writes a catalog file in a folder of its own, for the fixture's options.
class CatalogFile {
 public:
  explicit CatalogFile(const std::string& text = kCatalogText);
  [[nodiscard]] std::string path() const { return (dir_.path() / "catalog.json").string(); }

 private:
  testing::TempDir dir_{"tolvex-catalog"};
};

// The SDK on the virtual clock with the shipped screens, the headless host's
// sandbox store and a sandbox that checks its receipts with the same key and
// catalog.
class BillingTest : public testing::SdkTest {
 protected:
  void SetUp() override;

  // A guest sign-in of this device, waited for; the trace then holds what
  // else the sign-in raised (a purchase checked at once, say).
  void signIn();
  // The store's payment sheet presented now, none when there is none.
  [[nodiscard]] std::shared_ptr<headless::HeadlessScreen> paymentSheet();
  bool waitForSheet();
  // Presses "pushBuy:" or "pushCancel:" on the sheet.
  bool press(const std::string& action);
  // Purchases the product and waits for the sheet.
  bool startPurchase(const std::string& productIdentifier);
  // The number of billing events in the trace.
  [[nodiscard]] std::vector<std::string> billingEvents() const;
  bool waitForBillingEvents(std::size_t count);
  [[nodiscard]] std::vector<nlohmann::json> bodiesFor(const std::string& path);
  // The receipt the purchase record holds, remembered as a credential with its signature.
  std::string rememberReceipt();

  CatalogFile catalog;
};

}  // namespace tolvex::billingtest
