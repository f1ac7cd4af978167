/*
 * Records accepted store payments and reports of failed ones in two tables that the constructor
 * creates, so the other methods can rely on them. Purchases are keyed by the store's transaction
 * id and looked up by it; reports have no natural key and get a running number. Both inserts take
 * their time from the store's clock. Reads build the structs by column position, which ties each
 * SELECT list to the member order of its struct.
 */
#include "purchase_store.h"

namespace tolvex::sandbox {
namespace {

// IF NOT EXISTS lets these run at every start. A table that already exists is left as it is, so a
// column added here does not reach an existing database.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS store_purchases ("
    " transaction_id TEXT PRIMARY KEY,"
    " game_key TEXT NOT NULL,"
    " account_key TEXT NOT NULL,"
    " product_id TEXT NOT NULL,"
    " price TEXT NOT NULL,"
    " currency TEXT NOT NULL,"
    " purchase_date TEXT NOT NULL,"
    " application TEXT NOT NULL,"
    " checked_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS store_purchase_reports ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " game_key TEXT NOT NULL,"
    " account_key TEXT,"
    " product_id TEXT NOT NULL,"
    " amount TEXT NOT NULL,"
    " currency TEXT NOT NULL,"
    " response TEXT NOT NULL,"
    " reason TEXT NOT NULL,"
    " reported_at INTEGER NOT NULL)",
};

// Stops before any WHERE or ORDER BY, so callers append a clause that begins with a space. The
// column order must match purchaseOf.
constexpr const char* kPurchaseColumns =
    "SELECT transaction_id, game_key, account_key, product_id, price, currency, purchase_date, application,"
    " checked_at FROM store_purchases";

// Needs a row that next() has already moved to.
Purchase purchaseOf(const Query& row) {
  return {row.text(0), row.text(1), row.text(2), row.text(3), row.text(4),
          row.text(5), row.text(6), row.text(7), row.integer(8)};
}

}  // namespace

PurchaseStore::PurchaseStore(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {
  db_.write([](Transaction& tx) {
    for (const char* statement : kSchema) tx.exec(statement);
  });
}

std::optional<Purchase> PurchaseStore::purchase(const std::string& transactionId) {
  return db_.read([&](Transaction& tx) -> std::optional<Purchase> {
    auto row = tx.query(std::string(kPurchaseColumns) + " WHERE transaction_id = ?1", transactionId);
    // The id is the primary key, so there is one row or none.
    if (!row.next()) return std::nullopt;
    return purchaseOf(row);
  });
}

void PurchaseStore::addPurchase(const Purchase& purchase) {
  db_.write([&](Transaction& tx) {
    // A plain INSERT: a second purchase with the same transaction id breaks the primary key and
    // does not overwrite the first.
    tx.exec(
        "INSERT INTO store_purchases (transaction_id, game_key, account_key, product_id, price, currency,"
        " purchase_date, application, checked_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        purchase.transactionId, purchase.gameKey, purchase.accountKey, purchase.productId, purchase.price,
        purchase.currency, purchase.purchaseDate, purchase.application, clock_());
  });
}

std::vector<Purchase> PurchaseStore::purchases() {
  return db_.read([&](Transaction& tx) {
    std::vector<Purchase> all;
    // The transaction id breaks ties between purchases checked at the same time, which keeps the
    // list's order stable.
    auto rows = tx.query(std::string(kPurchaseColumns) + " ORDER BY checked_at, transaction_id");
    while (rows.next()) all.push_back(purchaseOf(rows));
    return all;
  });
}

void PurchaseStore::addReport(const PurchaseReport& report) {
  db_.write([&](Transaction& tx) {
    // The id is left out so that the database numbers the reports; reports() sorts by it.
    tx.exec(
        "INSERT INTO store_purchase_reports (game_key, account_key, product_id, amount, currency, response,"
        " reason, reported_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        report.gameKey, report.accountKey, report.productId, report.amount, report.currency, report.response,
        report.reason, clock_());
  });
}

std::vector<PurchaseReport> PurchaseStore::reports() {
  return db_.read([&](Transaction& tx) {
    std::vector<PurchaseReport> all;
    auto rows = tx.query(
        "SELECT game_key, account_key, product_id, amount, currency, response, reason, reported_at"
        " FROM store_purchase_reports ORDER BY id");
    while (rows.next()) {
      // The account key is the one column that may be NULL. Its value is wrapped in an optional
      // explicitly because both branches of the conditional need a common type.
      all.push_back({rows.text(0), rows.isNull(1) ? std::nullopt : std::optional<std::string>(rows.text(1)),
                     rows.text(2), rows.text(3), rows.text(4), rows.text(5), rows.text(6), rows.integer(7)});
    }
    return all;
  });
}

}  // namespace tolvex::sandbox
