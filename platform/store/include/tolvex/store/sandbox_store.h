#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolvex/common/warn.h"
#include "tolvex/platform/run_loop.h"
#include "tolvex/platform/screen_host.h"
#include "tolvex/platform/store.h"
#include "tolvex/platform/wall_clock.h"
#include "tolvex/store/store_catalog.h"
#include "tolvex/store/transaction_queue_file.h"

namespace tolvex::store {

class StorePaymentSheet;

// A store that behaves as a real one does, on this machine: products from a
// catalog file, payments the user confirms or cancels on the store's own
// payment sheet, receipts signed with HMAC-SHA256 under a key the platform
// service shares, and a transaction queue kept in a file, so that a payment
// not finished when the process ended is delivered again at the next start.
// Answers come on the run loop, never inside a call.
class SandboxStore final : public platform::StoreClient {
 public:
  struct Settings {
    std::filesystem::path catalogFile;  // storeCatalog
    std::string receiptKey;             // storeReceiptKey; without one no payment is taken
    std::filesystem::path queueFile;    // in the application's data folder
    std::string applicationId;          // named in every receipt
  };
  struct Services {
    platform::RunLoop& loop;
    platform::WallClock& clock;
    platform::ScreenHost& screens;
    // The screen the payment sheet goes over (the topmost above it).
    std::function<platform::ScreenRef()> rootScreen;
  };

  // Loads the catalog and the queue; what is wrong with either is warned about.
  SandboxStore(Settings settings, Services services, const common::Warn& warn);
  ~SandboxStore() override;
  SandboxStore(const SandboxStore&) = delete;
  SandboxStore& operator=(const SandboxStore&) = delete;

  [[nodiscard]] bool canMakePayments() const override;
  void startProductsRequest(const std::vector<std::string>& productIdentifiers,
                            platform::ProductsRequestDelegate* delegate) override;
  void addTransactionObserver(platform::PaymentTransactionObserver* observer) override;
  void removeTransactionObserver(platform::PaymentTransactionObserver* observer) override;
  void addPayment(const platform::StoreProduct& product) override;
  void finishTransaction(const platform::PaymentTransaction& transaction) override;
  bool markReceiptAccepted(const platform::PaymentTransaction& transaction) override;
  void restoreCompletedTransactions() override;
  [[nodiscard]] std::vector<platform::PaymentTransaction> transactions() const override;
  [[nodiscard]] std::string description() const override;

  // The next payment the user confirms fails with this error instead (a
  // declined card, say); for tests and bots.
  void failNextPayment(platform::StoreError error);
  // What the store holds: whether it takes payments, the catalog's problem,
  // the transactions in the queue (with "receiptAccepted" when marked).
  // Never a receipt.
  [[nodiscard]] nlohmann::json state() const;

 private:
  using Transactions = std::vector<platform::PaymentTransaction>;

  // Posts a task that runs only while the store exists.
  void later(std::function<void()> task);
  void deliver(Transactions transactions);
  void presentNextSheet();
  // Presents the sheet of a payment; false when it cannot be shown.
  bool showSheet(const platform::PaymentTransaction& transaction);
  void showSheetAgain(const std::string& transactionIdentifier);
  // The user's choice on the sheet of the first payment waiting, by its transaction.
  void decide(const std::string& transactionIdentifier, bool confirmed);
  // Writes the queue file; true once the new file is in place (a folder that
  // could not be synced is warned about), a warning when it is not.
  bool saveQueue();
  // Records a decided transaction in the queue file and tells the observers.
  void record(platform::PaymentTransaction transaction);
  void fail(platform::PaymentTransaction transaction, platform::StoreError error);
  [[nodiscard]] platform::PaymentTransaction newTransaction(const std::string& productIdentifier) const;
  [[nodiscard]] std::optional<platform::StoreError> paymentsRefusal() const;

  Settings settings_;
  Services services_;
  common::Warn warn_;
  CatalogLoad catalog_;
  TransactionQueueFile queueFile_;
  // None when the queue file can be neither read nor set aside.
  std::optional<TransactionQueue> queue_;
  // Payments waiting for the user, in the order they were added; the first one's sheet is up.
  Transactions purchasing_;
  std::weak_ptr<StorePaymentSheet> sheet_;
  bool awaitingChoice_ = false;
  std::vector<platform::PaymentTransactionObserver*> observers_;
  std::optional<platform::StoreError> failNext_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvex::store
