#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tolvex::sandbox {

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One statement on a connection; parameters are always bound, never spliced
// into SQL. A cached statement is reset for its next use when this ends.
class Query {
 public:
  Query(Query&& other) noexcept;
  Query& operator=(Query&&) = delete;
  ~Query();

  Query& bind(int index, std::string_view value);
  // Exact matches, so that text never has to choose between the views and optionals below.
  Query& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Query& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Query& bind(int index, std::int64_t value);
  Query& bind(int index, std::nullopt_t);
  Query& bind(int index, const std::optional<std::int64_t>& value);
  Query& bind(int index, const std::optional<std::string>& value);

  // Advances to the next row; false once the statement is done.
  bool next();
  void run();  // steps to completion

  std::string text(int column) const;
  std::int64_t integer(int column) const;
  bool isNull(int column) const;

 private:
  friend class DatabaseConnection;
  friend class Transaction;
  // `inUse` is the cache's flag for a cached statement, null for one of its own.
  Query(sqlite3* connection, sqlite3_stmt* statement, bool* inUse)
      : connection_(connection), statement_(statement), inUse_(inUse) {}

  sqlite3* connection_;
  sqlite3_stmt* statement_;
  bool* inUse_;
  // Texts are copied unless the statement runs to its end before the caller's texts go (exec, firstText).
  bool copyTexts_ = true;
};

// One SQLite connection and the statements prepared on it, each prepared once.
class DatabaseConnection {
 public:
  explicit DatabaseConnection(const std::string& path);
  DatabaseConnection(const DatabaseConnection&) = delete;
  DatabaseConnection& operator=(const DatabaseConnection&) = delete;
  ~DatabaseConnection();

  // The cached statement for `sql`, or a fresh one while the cached one is in use.
  Query prepare(std::string_view sql);
  int changes() const;
  // Runs each statement of a script without parameters (pragmas, the schema).
  void runScript(std::string_view script);

 private:
  struct SqlHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view sql) const { return std::hash<std::string_view>{}(sql); }
  };
  struct Cached {
    sqlite3_stmt* statement = nullptr;
    bool inUse = false;
  };

  sqlite3* handle_ = nullptr;
  std::unordered_map<std::string, Cached, SqlHash, std::equal_to<>> statements_;
};

// Access to a connection inside a transaction.
class Transaction {
 public:
  explicit Transaction(DatabaseConnection& connection) : connection_(connection) {}

  template <typename... Args>
  Query query(std::string_view sql, const Args&... args) {
    return bound(true, sql, args...);
  }

  template <typename... Args>
  void exec(std::string_view sql, const Args&... args) {
    bound(false, sql, args...).run();
  }

  // First column of the first row, if there is a row.
  template <typename... Args>
  std::optional<std::string> firstText(std::string_view sql, const Args&... args) {
    auto q = bound(false, sql, args...);
    if (!q.next()) return std::nullopt;
    return q.text(0);
  }

  // Rows changed by the last statement.
  int changes() const { return connection_.changes(); }

 private:
  // A statement that is done with before the call returns reads the texts in place.
  template <typename... Args>
  Query bound(bool copyTexts, std::string_view sql, const Args&... args) {
    Query q = connection_.prepare(sql);
    q.copyTexts_ = copyTexts;
    int index = 0;
    (q.bind(++index, args), ...);
    return q;
  }

  DatabaseConnection& connection_;
};

// SQLite database in WAL mode with synchronous=NORMAL: a commit is durable
// against a killed process without an fsync. Each thread that runs a
// transaction takes a connection of its own from a pool (an in-memory
// database has only one, shared in turn). Writers are serialised here, so they
// never spin in SQLite's busy handler; readers run alongside them. A thread of
// its own copies the log back into the database file, so that no writer waits
// for a checkpoint's fsyncs.
//
// A transaction opened while the same thread already has one on this database
// becomes a savepoint inside it: a request's store calls commit or roll back
// together.
//
// Writers that arrive while another thread writes are committed together
// (group commit): whichever of them is free first runs each waiting writer's
// work in a savepoint of its own inside one transaction, and every writer
// returns, or throws what its work threw, once that transaction has committed.
// A writer's work is kept whole or rolled back whole, and is durable before
// its writer goes on, as with a transaction each; the writers share the
// commit and the hand-over of the write lock.
class Database {
 public:
  // ReadFirst is for work that mostly changes nothing, such as a returning
  // player's login: it runs as a read, alongside other readers, and its first
  // write ends that read and runs all of it again as a write.
  enum class Access { Read, Write, ReadFirst };

  explicit Database(const std::string& path);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Runs fn(Transaction&); commits when it returns, rolls back if it throws.
  // A write that no transaction of this thread encloses may run on another
  // writer's thread (see above).
  template <typename Fn>
  auto transact(Access access, Fn&& fn) {
    using Result = decltype(fn(std::declval<Transaction&>()));
    if (access != Access::Read && !openOnThisThread()) {
      if (access == Access::ReadFirst) {
        try {
          return inScope(Access::ReadFirst, fn);
        } catch (const WriteNeeded&) {
          // What was read may change before the write begins, so all of it runs again.
        }
      }
      if constexpr (std::is_void_v<Result>) {
        writeTogether([&](Transaction& tx) { fn(tx); });
        return;
      } else {
        std::optional<Result> result;
        writeTogether([&](Transaction& tx) { result.emplace(fn(tx)); });
        return std::move(*result);
      }
    }
    return inScope(access, fn);
  }
  template <typename Fn>
  auto read(Fn&& fn) {
    return transact(Access::Read, std::forward<Fn>(fn));
  }
  template <typename Fn>
  auto write(Fn&& fn) {
    return transact(Access::Write, std::forward<Fn>(fn));
  }

 private:
  // A write asked for inside a ReadFirst transaction that runs as a read.
  struct WriteNeeded {};

  class Scope {
   public:
    Scope(Database& db, Access access);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();  // rolls back unless committed

    Transaction& transaction() { return transaction_; }
    void commit();
    // Whether this scope or one it nests in is on `db`.
    [[nodiscard]] bool within(const Database& db) const;

   private:
    DatabaseConnection& begin();
    void finish(bool commit);

    Database& db_;
    Access access_;     // Read or Write: what the transaction is now
    bool upgradable_;   // a read of a ReadFirst transaction
    Scope* enclosing_;  // this thread's innermost open scope on any database
    Scope* sameDatabase_ = nullptr;  // the open scope on this database this one nests in
    std::unique_lock<std::mutex> writerLock_;
    DatabaseConnection& connection_;
    Transaction transaction_;
    bool finished_ = false;
  };

  // A writer waiting to be committed together with others.
  struct PendingWrite {
    const std::function<void(Transaction&)>* work;
    std::exception_ptr error;
    bool done = false;
  };

  template <typename Fn>
  auto inScope(Access access, Fn& fn) {
    Scope scope(*this, access);
    if constexpr (std::is_void_v<decltype(fn(scope.transaction()))>) {
      fn(scope.transaction());
      scope.commit();
    } else {
      auto result = fn(scope.transaction());
      scope.commit();
      return result;
    }
  }

  [[nodiscard]] bool openOnThisThread() const;
  void writeTogether(const std::function<void(Transaction&)>& work);
  // One transaction, each writer's work in a savepoint of its own.
  void commitTogether(const std::vector<PendingWrite*>& writes);

  DatabaseConnection& acquire();
  void release(DatabaseConnection& connection);
  void checkpointUntilStopped();

  static thread_local Scope* innermostScope_;

  std::string path_;
  bool inMemory_;
  std::mutex poolMutex_;
  std::condition_variable poolHasIdle_;
  std::vector<std::unique_ptr<DatabaseConnection>> connections_;
  std::vector<DatabaseConnection*> idle_;
  std::mutex writer_;
  std::mutex pendingMutex_;
  std::condition_variable committed_;
  std::vector<PendingWrite*> pending_;
  bool committing_ = false;

  std::mutex checkpointMutex_;
  std::condition_variable checkpointStop_;
  bool stopping_ = false;
  std::thread checkpointer_;  // files only
};

}  // namespace tolvex::sandbox
