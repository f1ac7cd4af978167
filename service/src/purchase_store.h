#pragma once

#include "clock.h"
#include "database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvex::sandbox {

// A store payment whose receipt a check accepted, once per store transaction.
struct Purchase {
  std::string transactionId;
  std::string gameKey;
  std::string accountKey;  // who redeemed it
  std::string productId;
  std::string price;  // as the receipt wrote it
  std::string currency;
  std::string purchaseDate;
  std::string application;
  std::int64_t checkedAt = 0;

  bool operator==(const Purchase&) const = default;
};

// A failed or cancelled store payment a client reported; every member is
// what the client sent, empty when it sent none.
struct PurchaseReport {
  std::string gameKey;
  std::optional<std::string> accountKey;  // none: the player was not signed in
  std::string productId;
  std::string amount;
  std::string currency;
  std::string response;  // the store's error code
  std::string reason;    // its description
  std::int64_t reportedAt = 0;

  bool operator==(const PurchaseReport&) const = default;
};

// The accepted purchases and the reports of failed payments.
class PurchaseStore {
 public:
  // Makes the tables when the database has none.
  PurchaseStore(Database& db, Clock clock);

  std::optional<Purchase> purchase(const std::string& transactionId);
  // Stores it with the current time (`checkedAt` is ignored).
  void addPurchase(const Purchase& purchase);
  std::vector<Purchase> purchases();

  // Stores it with the current time (`reportedAt` is ignored).
  void addReport(const PurchaseReport& report);
  // Oldest first.
  std::vector<PurchaseReport> reports();

 private:
  Database& db_;
  Clock clock_;
};

}  // namespace tolvex::sandbox
