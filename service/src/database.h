#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace tolvex::sandbox {

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One prepared statement; parameters are always bound, never spliced into SQL.
class Query {
 public:
  Query(sqlite3* connection, std::string_view sql);
  Query(Query&& other) noexcept;
  Query& operator=(Query&&) = delete;
  ~Query();

  Query& bind(int index, std::string_view value);
  Query& bind(int index, std::int64_t value);
  Query& bind(int index, std::nullopt_t);
  Query& bind(int index, const std::optional<std::int64_t>& value);

  // Advances to the next row; false once the statement is done.
  bool next();
  void run();  // steps to completion

  std::string text(int column) const;
  std::int64_t integer(int column) const;
  bool isNull(int column) const;

 private:
  sqlite3* connection_;
  sqlite3_stmt* statement_ = nullptr;
};

// Access to the connection; exists only while the database lock is held.
class Transaction {
 public:
  explicit Transaction(sqlite3* connection) : connection_(connection) {}

  template <typename... Args>
  Query query(std::string_view sql, const Args&... args) {
    Query q(connection_, sql);
    int index = 0;
    (q.bind(++index, args), ...);
    return q;
  }

  template <typename... Args>
  void exec(std::string_view sql, const Args&... args) {
    query(sql, args...).run();
  }

  // First column of the first row, if there is a row.
  template <typename... Args>
  std::optional<std::string> firstText(std::string_view sql, const Args&... args) {
    auto q = query(sql, args...);
    if (!q.next()) return std::nullopt;
    return q.text(0);
  }

  // Rows changed by the last statement.
  int changes() const;

 private:
  sqlite3* connection_;
};

// SQLite database in WAL mode. One connection serialised by a mutex: the
// sandbox's load is tiny and this keeps every transaction trivially isolated.
class Database {
 public:
  explicit Database(const std::string& path);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Runs fn(Transaction&) inside BEGIN IMMEDIATE ... COMMIT; rolls back if it throws.
  template <typename Fn>
  auto transact(Fn&& fn) {
    std::lock_guard lock(mutex_);
    Transaction tx(connection_);
    tx.exec("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<decltype(fn(tx))>) {
        fn(tx);
        tx.exec("COMMIT");
      } else {
        auto result = fn(tx);
        tx.exec("COMMIT");
        return result;
      }
    } catch (...) {
      rollback();
      throw;
    }
  }

 private:
  void rollback() noexcept;

  std::mutex mutex_;
  sqlite3* connection_ = nullptr;
};

}  // namespace tolvex::sandbox
