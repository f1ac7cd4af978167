#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace tolvex::platform {

// Where a transaction stands, numbered as the purchase flow reads them.
enum class TransactionState : int { purchasing = 0, purchased = 1, failed = 2, restored = 3, deferred = 4 };

// The store's error codes.
inline constexpr long kStoreErrorUnknown = 0;
inline constexpr long kStoreErrorClientInvalid = 1;
inline constexpr long kStoreErrorPaymentCancelled = 2;  // the user cancelled the payment
inline constexpr long kStoreErrorPaymentInvalid = 3;
inline constexpr long kStoreErrorPaymentNotAllowed = 4;
inline constexpr long kStoreErrorProductNotAvailable = 5;

struct StoreError {
  long code = kStoreErrorUnknown;
  std::string localizedDescription;
};

// A product the store sells, at a price it writes as a decimal number
// ("1200", "0.99") in the currency of the price's locale.
struct StoreProduct {
  std::string productIdentifier;
  std::string localizedTitle;
  std::string price;
  std::string currencyCode;  // ISO 4217

  // The price as a double; 0 when the text is no decimal number. Read
  // without the C locale's decimal separator, whatever the process set.
  [[nodiscard]] double priceValue() const {
    double value = 0;
    const auto [end, error] = std::from_chars(price.data(), price.data() + price.size(), value);
    return error == std::errc() && end == price.data() + price.size() ? value : 0;
  }
};

// The answer to a product request: the products the store knows, and the
// identifiers it does not.
struct ProductsResponse {
  std::vector<StoreProduct> products;
  std::vector<std::string> invalidProductIdentifiers;
};

// One payment as the queue reports it. Purchased and restored transactions
// carry the store's receipt; failed ones carry the error.
struct PaymentTransaction {
  std::string transactionIdentifier;
  TransactionState transactionState = TransactionState::purchasing;
  std::string productIdentifier;  // of the payment
  std::vector<std::uint8_t> transactionReceipt;
  std::optional<StoreError> error;
  double transactionDate = 0;  // Unix seconds
  // A purchased transaction whose receipt the platform service accepted,
  // kept unfinished until the game has been told (see markReceiptAccepted).
  bool receiptAccepted = false;
};

// Answers one product request, once, on the main thread.
class ProductsRequestDelegate {
 public:
  virtual ~ProductsRequestDelegate() = default;
  virtual void productsRequestDidReceiveResponse(const ProductsResponse& response) = 0;
  virtual void requestDidFailWithError(const StoreError& error) = 0;
};

// Told, on the main thread, of every change of the payment queue.
class PaymentTransactionObserver {
 public:
  virtual ~PaymentTransactionObserver() = default;
  virtual void paymentQueueUpdatedTransactions(const std::vector<PaymentTransaction>& transactions) = 0;
  virtual void paymentQueueRestoreCompletedTransactionsFailedWithError(const StoreError& error) = 0;
  virtual void paymentQueueRestoreCompletedTransactionsFinished() = 0;
};

// The application store: products, payments and the queue of transactions.
// A transaction stays in the queue until it is finished, across runs of the
// application: one left unfinished is delivered again to an observer added
// later. Delegates and observers must outlive their requests or be removed.
class StoreClient {
 public:
  virtual ~StoreClient() = default;

  // Whether this user may make payments.
  [[nodiscard]] virtual bool canMakePayments() const = 0;
  virtual void startProductsRequest(const std::vector<std::string>& productIdentifiers,
                                    ProductsRequestDelegate* delegate) = 0;

  // Adding an observer that is already added changes nothing. A new observer
  // is then told of every unfinished transaction.
  virtual void addTransactionObserver(PaymentTransactionObserver* observer) = 0;
  virtual void removeTransactionObserver(PaymentTransactionObserver* observer) = 0;
  // Queues a payment for a product the store answered; the user is asked to confirm it.
  virtual void addPayment(const StoreProduct& product) = 0;
  // Takes a transaction that is no longer purchasing out of the queue.
  virtual void finishTransaction(const PaymentTransaction& transaction) = 0;
  // Records with a purchased transaction still in the queue that the
  // service accepted its receipt: until it is finished it is delivered again
  // (a later run included) with receiptAccepted set, so that its success is
  // told once it can be, without another check. Answers whether the mark
  // was recorded as lastingly as the queue itself.
  virtual bool markReceiptAccepted(const PaymentTransaction& transaction) = 0;
  // Delivers the purchases made before again, as restored transactions.
  virtual void restoreCompletedTransactions() = 0;
  [[nodiscard]] virtual std::vector<PaymentTransaction> transactions() const = 0;
  // Names the queue in log lines.
  [[nodiscard]] virtual std::string description() const = 0;
};

inline const char* transactionStateName(TransactionState state) {
  switch (state) {
    case TransactionState::purchasing:
      return "purchasing";
    case TransactionState::purchased:
      return "purchased";
    case TransactionState::failed:
      return "failed";
    case TransactionState::restored:
      return "restored";
    case TransactionState::deferred:
      return "deferred";
  }
  return "unknown";
}

// Texts for log lines; a transaction's never shows its receipt.
inline std::string describe(const StoreError& error) {
  return "<StoreError code: " + std::to_string(error.code) + ", \"" + error.localizedDescription + "\">";
}

inline std::string describe(const StoreProduct& product) {
  return "<StoreProduct " + product.productIdentifier + ", \"" + product.localizedTitle + "\", " + product.price +
         " " + product.currencyCode + ">";
}

inline std::string describe(const PaymentTransaction& transaction) {
  std::string text = "<PaymentTransaction " + transaction.transactionIdentifier + ", " +
                     transactionStateName(transaction.transactionState) + ", " + transaction.productIdentifier;
  if (transaction.error) text += ", " + describe(*transaction.error);
  if (transaction.receiptAccepted) text += ", receipt accepted";
  return text + ">";
}

}  // namespace tolvex::platform
