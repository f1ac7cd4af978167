#include "tolvex/store/sandbox_store.h"

#include <algorithm>
#include <array>
#include <ctime>

#include <fmt/format.h>

#include "store_payment_sheet.h"
#include "tolvex/common/crypto.h"
#include "tolvex/store/store_receipt.h"

namespace tolvex::store {
namespace {

using platform::PaymentTransaction;
using platform::StoreError;
using platform::TransactionState;

constexpr const char* kPaymentCancelled = "The payment was cancelled.";

std::string randomTransactionIdentifier() {
  std::array<unsigned char, 12> bytes{};
  if (!common::randomBytes(bytes)) {
    // Identifiers must never repeat; without randomness, the clock and a count stand in.
    static unsigned long long counter = 0;
    return fmt::format("sbx-{:x}-{}", static_cast<unsigned long long>(std::time(nullptr)), ++counter);
  }
  return "sbx-" + common::hexText(bytes);
}

// The predicate refers to the identifier without copying it, so it must be used while that string
// lives.
auto withIdentifier(const std::string& identifier) {
  return [&identifier](const PaymentTransaction& transaction) {
    return transaction.transactionIdentifier == identifier;
  };
}

}  // namespace

SandboxStore::SandboxStore(Settings settings, Services services, const common::Warn& warn)
    : settings_(std::move(settings)),
      services_(std::move(services)),
      warn_(warn),
      catalog_(loadStoreCatalog(settings_.catalogFile)),
      queueFile_(settings_.queueFile),
      queue_(queueFile_.load(warn)) {
  const auto report = [&warn](const std::string& line) {
    if (warn) warn(line);
  };
  // A host without a store of its own sets neither: nothing to warn about.
  if (settings_.catalogFile.empty() && settings_.receiptKey.empty()) return;
  if (!catalog_.catalog) report(catalog_.problem + "; product requests fail");
  if (settings_.receiptKey.empty()) report("no store receipt key is set (storeReceiptKey); the store takes no payment");
}

// The flag goes down first, so that tasks and sheet callbacks still pending find the store gone
// and do nothing. The sheet is then closed without reporting a choice.
SandboxStore::~SandboxStore() {
  *alive_ = false;
  if (const auto sheet = sheet_.lock()) sheet->close();
}

// Covers what holds for the whole store: the key first, then the queue. A missing catalog is not a
// refusal here; canMakePayments stays true and addPayment fails the single payment instead.
std::optional<StoreError> SandboxStore::paymentsRefusal() const {
  if (settings_.receiptKey.empty()) {
    return StoreError{platform::kStoreErrorPaymentNotAllowed, "Payments are not allowed: the store has no receipt key."};
  }
  if (!queue_) {
    return StoreError{platform::kStoreErrorPaymentNotAllowed,
                      "Payments are not allowed: the store's transaction queue cannot be used."};
  }
  return std::nullopt;
}

bool SandboxStore::canMakePayments() const { return !paymentsRefusal(); }

// The task may capture this: it runs only if the flag still exists and is still true when its turn
// comes. The posted wrapper holds the flag weakly and so does not prolong it.
void SandboxStore::later(std::function<void()> task) {
  services_.loop.post([alive = std::weak_ptr<bool>(alive_), task = std::move(task)] {
    const auto living = alive.lock();
    if (living && *living) task();
  });
}

// The delegate is a plain pointer used on a later turn, so it must outlive the request.
// Identifiers are answered in the order asked, and one asked for twice is answered twice.
void SandboxStore::startProductsRequest(const std::vector<std::string>& productIdentifiers,
                                        platform::ProductsRequestDelegate* delegate) {
  if (!delegate) return;
  later([this, productIdentifiers, delegate] {
    if (!catalog_.catalog) {
      delegate->requestDidFailWithError(StoreError{platform::kStoreErrorUnknown, catalog_.problem});
      return;
    }
    platform::ProductsResponse response;
    for (const std::string& identifier : productIdentifiers) {
      if (const auto* product = catalog_.catalog->find(identifier)) {
        response.products.push_back(*product);
      } else {
        response.invalidProductIdentifiers.push_back(identifier);
      }
    }
    delegate->productsRequestDidReceiveResponse(response);
  });
}

// The store does not own its observers; each has to be removed before it is destroyed. Adding one
// again changes nothing and brings no second delivery.
void SandboxStore::addTransactionObserver(platform::PaymentTransactionObserver* observer) {
  if (!observer || std::ranges::find(observers_, observer) != observers_.end()) return;
  observers_.push_back(observer);
  if (!queue_ || queue_->unfinished.empty()) return;
  // As a real store does: what is still unfinished, from this run or an earlier one, goes to the new observer.
  later([this, observer] {
    // The observer may have left, or the queue been emptied, between the posting and this turn.
    if (std::ranges::find(observers_, observer) == observers_.end() || !queue_ || queue_->unfinished.empty()) return;
    // A copy: the observer finishes transactions, which takes them out of the queue.
    const Transactions unfinished = queue_->unfinished;
    observer->paymentQueueUpdatedTransactions(unfinished);
  });
}

// A posted task reads observers_ when it runs, so an observer removed before then is not called.
void SandboxStore::removeTransactionObserver(platform::PaymentTransactionObserver* observer) {
  std::erase(observers_, observer);
}

// The transactions are held by the task, so later changes to the queue do not alter what is
// delivered.
void SandboxStore::deliver(Transactions transactions) {
  later([this, transactions = std::move(transactions)] {
    // An observer may add or remove observers: tell those there now that are still there.
    const auto observers = observers_;
    for (auto* observer : observers) {
      if (std::ranges::find(observers_, observer) != observers_.end()) {
        observer->paymentQueueUpdatedTransactions(transactions);
      }
    }
  });
}

// The state stays as the type initialises it; fail, decide and restoreCompletedTransactions set
// the final one.
PaymentTransaction SandboxStore::newTransaction(const std::string& productIdentifier) const {
  PaymentTransaction transaction;
  transaction.transactionIdentifier = randomTransactionIdentifier();
  transaction.productIdentifier = productIdentifier;
  transaction.transactionDate = services_.clock.unixTime();
  return transaction;
}

// Only the identifier of the given product is used; the price shown and signed comes from the
// catalog. A refused payment still gets a transaction and goes through fail, so observers learn of
// it like any other.
void SandboxStore::addPayment(const platform::StoreProduct& product) {
  PaymentTransaction transaction = newTransaction(product.productIdentifier);
  if (const auto refusal = paymentsRefusal()) {
    fail(std::move(transaction), *refusal);
    return;
  }
  if (!catalog_.catalog || !catalog_.catalog->find(product.productIdentifier)) {
    fail(std::move(transaction), StoreError{platform::kStoreErrorProductNotAvailable,
                                            "The product is not available in this store."});
    return;
  }
  // purchasing_ is held in memory only: a payment still undecided when the store goes away leaves
  // no trace in the queue file.
  purchasing_.push_back(transaction);
  deliver({transaction});
  presentNextSheet();
}

void SandboxStore::presentNextSheet() {
  if (awaitingChoice_ || purchasing_.empty()) return;
  if (showSheet(purchasing_.front())) {
    awaitingChoice_ = true;
    return;
  }
  PaymentTransaction transaction = std::move(purchasing_.front());
  purchasing_.erase(purchasing_.begin());
  if (warn_) warn_("the store's payment sheet (StorePayment in Views) cannot be shown");
  fail(std::move(transaction), StoreError{platform::kStoreErrorUnknown, "The payment sheet cannot be shown."});
  presentNextSheet();
}

bool SandboxStore::showSheet(const PaymentTransaction& transaction) {
  const platform::StoreProduct* product =
      catalog_.catalog ? catalog_.catalog->find(transaction.productIdentifier) : nullptr;
  sheet_.reset();
  if (!product) return false;
  const std::weak_ptr<bool> alive = alive_;
  const std::string identifier = transaction.transactionIdentifier;
  StorePaymentSheet::Outcome outcome;
  outcome.decided = [this, alive, identifier](bool confirmed) {
    if (const auto living = alive.lock(); living && *living) decide(identifier, confirmed);
  };
  // Taken along by a dismissal of a screen below it (a banner's timer, say):
  // like a system sheet, it comes back over what is shown now, on the loop's
  // next turn; only a sheet that cannot come back cancels its payment.
  outcome.dismissedUndecided = [this, alive, identifier] {
    if (const auto living = alive.lock(); living && *living) later([this, identifier] { showSheetAgain(identifier); });
  };
  sheet_ = StorePaymentSheet::present(services_.screens, services_.rootScreen ? services_.rootScreen() : nullptr,
                                      *product, std::move(outcome));
  return !sheet_.expired();
}

void SandboxStore::showSheetAgain(const std::string& transactionIdentifier) {
  if (purchasing_.empty() || purchasing_.front().transactionIdentifier != transactionIdentifier) return;
  if (!showSheet(purchasing_.front())) decide(transactionIdentifier, false);
}

// Settles the payment at the front. A report for any other identifier is ignored, so a payment
// already settled cannot be settled again by a late dismissal.
void SandboxStore::decide(const std::string& transactionIdentifier, bool confirmed) {
  if (purchasing_.empty() || purchasing_.front().transactionIdentifier != transactionIdentifier) return;
  // Must be cleared before presentNextSheet below, which otherwise returns at once and leaves the
  // next payment waiting.
  awaitingChoice_ = false;
  PaymentTransaction transaction = std::move(purchasing_.front());
  purchasing_.erase(purchasing_.begin());
  if (!confirmed) {
    fail(std::move(transaction), StoreError{platform::kStoreErrorPaymentCancelled, kPaymentCancelled});
  } else if (failNext_) {
    // The exchange uses up the requested failure, so it hits one confirmed payment. A cancelled
    // payment takes the branch above and leaves it for the next.
    fail(std::move(transaction), *std::exchange(failNext_, std::nullopt));
  } else {
    // A sheet is shown only for a product the catalog holds, so this lookup relies on the catalog
    // being unchanged since then.
    const platform::StoreProduct* product = catalog_.catalog->find(transaction.productIdentifier);
    // The date moves from when the payment was added to when it was confirmed, and the receipt
    // carries the same moment in whole seconds.
    transaction.transactionDate = services_.clock.unixTime();
    const ReceiptPayload payload{transaction.transactionIdentifier, product->productIdentifier, product->price,
                                 product->currencyCode, utcTimestamp(transaction.transactionDate),
                                 settings_.applicationId};
    auto receipt = signReceipt(payload, settings_.receiptKey);
    if (receipt) {
      transaction.transactionState = TransactionState::purchased;
      transaction.transactionReceipt = std::move(*receipt);
      record(std::move(transaction));
    } else {
      fail(std::move(transaction), StoreError{platform::kStoreErrorPaymentNotAllowed, "The receipt cannot be signed."});
    }
  }
  presentNextSheet();
}

// The receipt is cleared because a failed transaction carries an error instead, and the queue file
// stores one or the other by state.
void SandboxStore::fail(PaymentTransaction transaction, StoreError error) {
  transaction.transactionState = TransactionState::failed;
  transaction.transactionReceipt.clear();
  transaction.error = std::move(error);
  record(std::move(transaction));
}

bool SandboxStore::saveQueue() {
  switch (queueFile_.save(*queue_)) {
    case common::FileReplacement::replaced:
      return true;
    case common::FileReplacement::replacedNotSynced:
      // In place for every reader and the next run; only a power cut could still take it back.
      if (warn_) warn_(fmt::format("the store's transaction queue {} was written but its folder could not be synced",
                                   queueFile_.path().string()));
      return true;
    case common::FileReplacement::notReplaced:
      break;
  }
  if (warn_) warn_(fmt::format("the store's transaction queue {} cannot be written", queueFile_.path().string()));
  return false;
}

void SandboxStore::record(PaymentTransaction transaction) {
  if (queue_) {
    queue_->unfinished.push_back(transaction);
    if (!saveQueue()) {
      queue_->unfinished.pop_back();
      // A payment the store could lose is not taken.
      if (transaction.transactionState == TransactionState::purchased) {
        transaction.transactionState = TransactionState::failed;
        transaction.transactionReceipt.clear();
        transaction.error = StoreError{platform::kStoreErrorUnknown, "The payment could not be recorded."};
      }
    }
  }
  deliver({std::move(transaction)});
}

void SandboxStore::finishTransaction(const PaymentTransaction& transaction) {
  if (!queue_) return;
  auto& unfinished = queue_->unfinished;
  const auto found = std::ranges::find_if(unfinished, withIdentifier(transaction.transactionIdentifier));
  if (found == unfinished.end()) return;
  PaymentTransaction finished = *found;
  unfinished.erase(found);
  finished.receiptAccepted = false;
  if (finished.transactionState == TransactionState::purchased) queue_->purchases.push_back(finished);
  if (!saveQueue() && warn_) {
    warn_(fmt::format("the finished transaction {} comes again at the next start", finished.transactionIdentifier));
  }
}

bool SandboxStore::markReceiptAccepted(const PaymentTransaction& transaction) {
  if (!queue_) return false;
  auto& unfinished = queue_->unfinished;
  const auto found = std::ranges::find_if(unfinished, withIdentifier(transaction.transactionIdentifier));
  if (found == unfinished.end() || found->transactionState != TransactionState::purchased) return false;
  if (found->receiptAccepted) return true;
  found->receiptAccepted = true;
  if (saveQueue()) return true;
  // Memory says what the file says: the mark is not there.
  found->receiptAccepted = false;
  return false;
}

void SandboxStore::restoreCompletedTransactions() {
  later([this] {
    const auto observers = observers_;
    if (const auto refusal = paymentsRefusal()) {
      for (auto* observer : observers) observer->paymentQueueRestoreCompletedTransactionsFailedWithError(*refusal);
      return;
    }
    Transactions restored;
    for (const PaymentTransaction& purchase : queue_->purchases) {
      PaymentTransaction transaction = newTransaction(purchase.productIdentifier);
      transaction.transactionState = TransactionState::restored;
      transaction.transactionReceipt = purchase.transactionReceipt;
      restored.push_back(std::move(transaction));
    }
    queue_->unfinished.insert(queue_->unfinished.end(), restored.begin(), restored.end());
    saveQueue();
    for (auto* observer : observers) {
      if (std::ranges::find(observers_, observer) == observers_.end()) continue;
      if (!restored.empty()) observer->paymentQueueUpdatedTransactions(restored);
      observer->paymentQueueRestoreCompletedTransactionsFinished();
    }
  });
}

// Undecided payments come first, then the unfinished ones; finished purchases are not included.
std::vector<PaymentTransaction> SandboxStore::transactions() const {
  Transactions all = purchasing_;
  if (queue_) all.insert(all.end(), queue_->unfinished.begin(), queue_->unfinished.end());
  return all;
}

std::string SandboxStore::description() const {
  return fmt::format("<SandboxStore {} transactions, queue {}>", transactions().size(), queueFile_.path().string());
}

// Replaces a failure requested earlier and not yet used: they do not add up.
void SandboxStore::failNextPayment(StoreError error) { failNext_ = std::move(error); }

nlohmann::json SandboxStore::state() const {
  nlohmann::json transactions = nlohmann::json::array();
  for (const PaymentTransaction& transaction : this->transactions()) {
    nlohmann::json entry{{"transactionIdentifier", transaction.transactionIdentifier},
                         {"productIdentifier", transaction.productIdentifier},
                         {"state", platform::transactionStateName(transaction.transactionState)}};
    if (transaction.receiptAccepted) entry["receiptAccepted"] = true;
    if (transaction.error) entry["error"] = {{"code", transaction.error->code}, {"description", transaction.error->localizedDescription}};
    transactions.push_back(std::move(entry));
  }
  nlohmann::json state{{"canMakePayments", canMakePayments()},
                       {"catalog", catalog_.catalog ? nlohmann::json(catalog_.catalog->products.size()) : nlohmann::json(catalog_.problem)},
                       {"transactions", transactions}};
  if (failNext_) state["failNextPayment"] = {{"code", failNext_->code}, {"description", failNext_->localizedDescription}};
  return state;
}

}  // namespace tolvex::store
