/*
 * Runs SQL work in SQLite transactions on pooled connections, and brings the schema up to date
 * when a Database is built. A Scope is one transaction or, inside another on the same database,
 * one savepoint; a thread's open scopes form a linked list headed by a thread-local pointer, so
 * they have to end in the reverse of the order they began. Outermost writes queue up, and one
 * waiting thread runs the whole queue inside a single outer Scope. Separate mutexes guard the
 * pool, the write queue, the writer's turn and the checkpoint thread's stop flag.
 */
#include "database.h"

#include <sqlite3.h>

#include <utility>

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <vector>

namespace tolvex::sandbox {
namespace {

// Raising this needs a matching entry at the end of kUpgrades: the array's size follows from it,
// and an entry left out would compile as an empty script that changes nothing.
constexpr int kSchemaVersion = 3;

constexpr auto kCheckpointInterval = std::chrono::milliseconds(100);
// Past this many pages a commit checkpoints by itself: only if the thread falls behind.
constexpr int kFallbackCheckpointPages = 50000;
// The log file is cut back to this after a checkpoint caught up.
constexpr int kLogSizeLimit = 64 * 1024 * 1024;

// Runs at every start, after any upgrades. IF NOT EXISTS leaves a table that is already there as
// it is, so a changed column also needs a step in kUpgrades to reach existing databases.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS games (
  game_key TEXT PRIMARY KEY,
  name     TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS accounts (
  account_key TEXT PRIMARY KEY,
  game_key    TEXT NOT NULL REFERENCES games(game_key),
  created_at  INTEGER NOT NULL
) WITHOUT ROWID;
-- idp: "1" guest (subject = device id), "3" Facebook, "5" Google (subject = provider user id).
CREATE TABLE IF NOT EXISTS identities (
  game_key    TEXT NOT NULL,
  idp         TEXT NOT NULL,
  subject     TEXT NOT NULL,
  account_key TEXT NOT NULL REFERENCES accounts(account_key),
  email       TEXT NOT NULL DEFAULT '',
  linked_at   INTEGER NOT NULL,
  PRIMARY KEY (game_key, idp, subject)
);
CREATE INDEX IF NOT EXISTS identities_by_account ON identities(account_key);
-- A game token is signed with this key, not stored: only revoked ones are kept.
CREATE TABLE IF NOT EXISTS service_keys (
  name TEXT PRIMARY KEY,
  key  TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS revoked_game_tokens (
  token_hash  TEXT PRIMARY KEY,
  account_key TEXT NOT NULL REFERENCES accounts(account_key),
  revoked_at  INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS devices (
  account_key  TEXT NOT NULL REFERENCES accounts(account_key),
  device_id    TEXT NOT NULL,
  push_key     TEXT NOT NULL,
  night_push   TEXT NOT NULL,
  os           TEXT NOT NULL,
  os_version   TEXT NOT NULL,
  market       TEXT NOT NULL,
  device_type  TEXT NOT NULL,
  language     TEXT NOT NULL,
  country      TEXT NOT NULL,
  carrier      TEXT NOT NULL,
  gmt          TEXT NOT NULL,
  game_version TEXT NOT NULL,
  sdk_version  TEXT NOT NULL,
  seen_at      INTEGER NOT NULL,  -- when the device first reported these facts
  PRIMARY KEY (account_key, device_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS dev_users (
  provider TEXT NOT NULL,
  user_id  TEXT NOT NULL,
  name     TEXT NOT NULL,
  email    TEXT NOT NULL,
  gender   TEXT NOT NULL,
  PRIMARY KEY (provider, user_id)
);
CREATE TABLE IF NOT EXISTS oauth_clients (
  provider  TEXT NOT NULL,
  client_id TEXT NOT NULL,
  PRIMARY KEY (provider, client_id)
);
-- grant_id is set when the code is redeemed; the row is kept a while after,
-- so that a second use can revoke the tokens the first one got.
CREATE TABLE IF NOT EXISTS oauth_codes (
  code_hash      TEXT PRIMARY KEY,
  provider       TEXT NOT NULL,
  client_id      TEXT NOT NULL,
  redirect_uri   TEXT NOT NULL,
  code_challenge TEXT NOT NULL,
  user_id        TEXT NOT NULL,
  expires_at     INTEGER NOT NULL,
  scope          TEXT NOT NULL,
  grant_id       TEXT
);
-- A grant groups the access and refresh tokens of one code exchange, so that
-- revoking any of them revokes all. A refresh token holds the grant's scope.
CREATE TABLE IF NOT EXISTS oauth_tokens (
  token_hash TEXT PRIMARY KEY,
  grant_id   TEXT NOT NULL,
  provider   TEXT NOT NULL,
  kind       TEXT NOT NULL CHECK (kind IN ('access', 'refresh')),
  client_id  TEXT NOT NULL,
  user_id    TEXT NOT NULL,
  expires_at INTEGER,
  scope      TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS oauth_tokens_by_grant ON oauth_tokens(grant_id);
-- The banners of a game's placement code, shown in position order.
CREATE TABLE IF NOT EXISTS banners (
  game_key     TEXT NOT NULL REFERENCES games(game_key),
  code         TEXT NOT NULL,
  position     INTEGER NOT NULL,
  banner_id    TEXT NOT NULL,
  type         TEXT NOT NULL,
  direction    TEXT NOT NULL,
  location     TEXT NOT NULL,
  show_seconds TEXT NOT NULL,
  one_day      TEXT NOT NULL,
  page         TEXT NOT NULL,
  link_type    TEXT NOT NULL,
  link_url     TEXT NOT NULL,
  PRIMARY KEY (game_key, code, position)
);
CREATE INDEX IF NOT EXISTS banners_by_id ON banners(game_key, banner_id);
-- No key on banner_id: a report outlives a seed that drops its banner.
CREATE TABLE IF NOT EXISTS banner_actions (
  game_key    TEXT NOT NULL REFERENCES games(game_key),
  account_key TEXT REFERENCES accounts(account_key),
  banner_id   TEXT,
  stage       INTEGER NOT NULL,
  reported_at INTEGER NOT NULL
);
)sql";

// kUpgrades[N - 1] takes a database of schema version N to N + 1, before the
// schema above adds what is new.
constexpr std::array<std::string_view, kSchemaVersion - 1> kUpgrades = {
    // 1 to 2: codes and tokens keep their scope; a redeemed code keeps its grant.
    // Codes live for a minute, so those of version 1 are dropped, not converted.
    "DROP TABLE oauth_codes; ALTER TABLE oauth_tokens ADD COLUMN scope TEXT NOT NULL DEFAULT '';",
    // 2 to 3: game tokens are signed, no longer stored. Those of version 2 were
    // kept only as hashes and cannot be signed now: their players sign in again.
    "DROP TABLE IF EXISTS game_tokens;",
};

[[noreturn]] void fail(sqlite3* connection, std::string_view what) {
  throw DatabaseError(fmt::format("{}: {}", what, sqlite3_errmsg(connection)));
}

// Runs each statement of a parameterless script.
void execScript(sqlite3* connection, std::string_view script) {
  const char* next = script.data();
  const char* const end = script.data() + script.size();
  while (next < end) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, next, static_cast<int>(end - next), &statement, &next) !=
        SQLITE_OK) {
      fail(connection, "cannot set up the database");
    }
    if (!statement) continue;  // only whitespace or comments were left
    const int result = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE && result != SQLITE_ROW) fail(connection, "cannot set up the database");
  }
}

void rollbackQuietly(Transaction& tx) noexcept {
  try {
    tx.exec("ROLLBACK");
  } catch (const DatabaseError&) {
    // SQLite may have rolled back already (it does on some errors).
  }
}

}  // namespace

Query::Query(Query&& other) noexcept
    : connection_(other.connection_),
      statement_(std::exchange(other.statement_, nullptr)),
      inUse_(std::exchange(other.inUse_, nullptr)),
      copyTexts_(other.copyTexts_) {}

Query::~Query() {
  if (!statement_) return;
  // A cached statement goes back to the connection. The reset ends a read that stopped midway, and
  // clearing the bindings drops pointers to texts bound in place, which may be gone by the next
  // use.
  if (inUse_) {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    *inUse_ = false;
  } else {
    sqlite3_finalize(statement_);
  }
}

// Indexes start at 1, as SQLite counts them. With SQLITE_STATIC SQLite keeps only the pointer, so
// the text must stay put until the statement is done with; SQLITE_TRANSIENT takes a copy at once.
Query& Query::bind(int index, std::string_view value) {
  if (sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                        copyTexts_ ? SQLITE_TRANSIENT : SQLITE_STATIC) != SQLITE_OK) {
    fail(connection_, "cannot bind a parameter");
  }
  return *this;
}

Query& Query::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
    fail(connection_, "cannot bind a parameter");
  }
  return *this;
}

Query& Query::bind(int index, std::nullopt_t) {
  if (sqlite3_bind_null(statement_, index) != SQLITE_OK) {
    fail(connection_, "cannot bind a parameter");
  }
  return *this;
}

Query& Query::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bind(index, std::nullopt);
}

Query& Query::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, std::string_view(*value)) : bind(index, std::nullopt);
}

// Once this has returned false, another call would start the statement over, as sqlite3_step
// resets a finished one by itself; so stop at the first false, as run() does.
bool Query::next() {
  switch (sqlite3_step(statement_)) {
    case SQLITE_ROW:
      return true;
    case SQLITE_DONE:
      return false;
    default:
      fail(connection_, "statement failed");
  }
}

void Query::run() {
  while (next()) {
  }
}

std::string Query::text(int column) const {
  // The text comes first because fetching it may convert the value, and the byte count is that of
  // the converted form. NULL becomes an empty string; isNull tells the two apart.
  const auto* data = sqlite3_column_text(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  return data ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size))
              : std::string();
}

std::int64_t Query::integer(int column) const { return sqlite3_column_int64(statement_, column); }

bool Query::isNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

DatabaseConnection::DatabaseConnection(const std::string& path) {
  // Counting every allocation takes one lock that every connection of every
  // thread contends for; nothing here reads the counts. Only possible before
  // SQLite's first use, so a refusal is harmless.
  static const int memoryStatus = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)memoryStatus;
  // A connection is used by one thread at a time (the pool hands it over), so
  // it needs no lock of its own.
  if (sqlite3_open_v2(path.c_str(), &handle_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    const std::string reason = handle_ ? sqlite3_errmsg(handle_) : "out of memory";
    sqlite3_close(handle_);
    throw DatabaseError(fmt::format("cannot open database {}: {}", path, reason));
  }
  try {
    runScript("PRAGMA busy_timeout = 5000; PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL;");
  } catch (...) {
    sqlite3_close(handle_);
    throw;
  }
}

void DatabaseConnection::runScript(std::string_view script) { execScript(handle_, script); }

DatabaseConnection::~DatabaseConnection() {
  // sqlite3_close refuses to close while statements remain, so they go first. A Query must
  // therefore not outlive its connection.
  for (auto& [sql, cached] : statements_) sqlite3_finalize(cached.statement);
  sqlite3_close(handle_);
}

// The SQL text is the cache key, and entries stay until the connection closes, so changing values
// belong in parameters rather than in the text.
Query DatabaseConnection::prepare(std::string_view sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end() && !it->second.inUse) {
    it->second.inUse = true;
    return Query(handle_, it->second.statement, &it->second.inUse);
  }
  sqlite3_stmt* statement = nullptr;
  const bool cache = it == statements_.end();
  if (sqlite3_prepare_v3(handle_, sql.data(), static_cast<int>(sql.size()),
                         cache ? SQLITE_PREPARE_PERSISTENT : 0, &statement,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    fail(handle_, "cannot prepare a statement");
  }
  if (!cache) return Query(handle_, statement, nullptr);  // the cached one is busy
  // The Query keeps a pointer to this entry's flag. An unordered_map leaves its elements in place
  // when it grows, so the pointer stays good as more statements are cached.
  Cached& cached = statements_.emplace(std::string(sql), Cached{statement, true}).first->second;
  return Query(handle_, statement, &cached.inUse);
}

int DatabaseConnection::changes() const { return sqlite3_changes(handle_); }

thread_local Database::Scope* Database::innermostScope_ = nullptr;

Database::Database(const std::string& path) : path_(path), inMemory_(path == ":memory:") {
  auto first = std::make_unique<DatabaseConnection>(path);
  Transaction tx(*first);
  // In-memory databases report "memory"; only files can and must use WAL.
  const std::string mode = tx.firstText("PRAGMA journal_mode = WAL").value_or("");
  if (mode != "wal" && mode != "memory") {
    throw DatabaseError(fmt::format("cannot use WAL journal mode for {}", path));
  }
  // Read inside the write transaction: another process may be upgrading the same file.
  tx.exec("BEGIN IMMEDIATE");
  try {
    const int version = std::stoi(tx.firstText("PRAGMA user_version").value_or("0"));
    if (version > kSchemaVersion) {
      throw DatabaseError(fmt::format(
          "database {} was made by a newer tolvex-sandbox (schema version {})", path, version));
    }
    // Version 0 is a new database: the schema makes all of it.
    for (int from = version == 0 ? kSchemaVersion : version; from < kSchemaVersion; ++from) {
      // Version 1 runs entries 0 and 1, version 2 runs entry 1; version 3 and a new database run
      // none.
      first->runScript(kUpgrades[static_cast<std::size_t>(from - 1)]);
    }
    first->runScript(kSchema);
    tx.exec(fmt::format("PRAGMA user_version = {}", kSchemaVersion));
    tx.exec("COMMIT");
  } catch (...) {
    rollbackQuietly(tx);
    throw;
  }
  if (!inMemory_) {
    first->runScript(fmt::format("PRAGMA wal_autocheckpoint = {}; PRAGMA journal_size_limit = {};",
                                 kFallbackCheckpointPages, kLogSizeLimit));
    checkpointer_ = std::thread([this] { checkpointUntilStopped(); });
  }
  idle_.push_back(first.get());
  connections_.push_back(std::move(first));
}

Database::~Database() {
  if (checkpointer_.joinable()) {
    {
      // Set under the mutex, so that the change cannot fall between the thread's test of the flag
      // and its going to sleep, where the wake-up would be lost. The join comes before the members
      // the thread uses are destroyed.
      std::lock_guard lock(checkpointMutex_);
      stopping_ = true;
    }
    checkpointStop_.notify_one();
    checkpointer_.join();
  }
}

void Database::checkpointUntilStopped() {
  DatabaseConnection connection(path_);
  std::unique_lock lock(checkpointMutex_);
  // wait_for gives the flag's value: false after a quiet interval starts a round, true ends the
  // thread. The mutex is released only while waiting, so a stop request waits out a running
  // checkpoint.
  while (!checkpointStop_.wait_for(lock, kCheckpointInterval, [this] { return stopping_; })) {
    try {
      // PASSIVE never waits for, nor blocks, readers and writers.
      connection.runScript("PRAGMA wal_checkpoint(PASSIVE)");
    } catch (const DatabaseError&) {
      // Busy or failing now; the next round tries again, and commits fall back to checkpointing.
    }
  }
}

DatabaseConnection& Database::acquire() {
  std::unique_lock lock(poolMutex_);
  // An in-memory database exists only on its one connection.
  poolHasIdle_.wait(lock, [this] { return !idle_.empty() || !inMemory_; });
  if (!idle_.empty()) {
    DatabaseConnection* connection = idle_.back();
    idle_.pop_back();
    return *connection;
  }
  // The pool grows to the largest number of transactions open at once and shrinks only with the
  // Database. connections_ owns, idle_ merely points; the unique_ptrs keep the addresses fixed as
  // the vector grows.
  connections_.push_back(std::make_unique<DatabaseConnection>(path_));
  connections_.back()->runScript(
      fmt::format("PRAGMA wal_autocheckpoint = {};", kFallbackCheckpointPages));
  return *connections_.back();
}

void Database::release(DatabaseConnection& connection) {
  {
    std::lock_guard lock(poolMutex_);
    idle_.push_back(&connection);
  }
  poolHasIdle_.notify_one();
}

bool Database::Scope::within(const Database& db) const {
  for (const Scope* scope = this; scope; scope = scope->enclosing_) {
    if (&scope->db_ == &db) return true;
  }
  return false;
}

bool Database::openOnThisThread() const { return innermostScope_ && innermostScope_->within(*this); }

// `mine` lives on this stack while other threads use its address, so the function does not return
// before `done` is set. Example: A is committing alone when B and C queue up; once A is done, B
// wakes first, takes both and commits them, and C finds its write done.
void Database::writeTogether(const std::function<void(Transaction&)>& work) {
  PendingWrite mine{&work, nullptr, false};
  std::unique_lock lock(pendingMutex_);
  pending_.push_back(&mine);
  while (!mine.done) {
    if (committing_) {
      committed_.wait(lock);
      continue;
    }
    // Free first: this thread commits every writer waiting, itself among them.
    committing_ = true;
    std::vector<PendingWrite*> writes = std::exchange(pending_, {});
    lock.unlock();
    commitTogether(writes);
    lock.lock();
    committing_ = false;
    for (PendingWrite* write : writes) write->done = true;
    committed_.notify_all();
  }
  lock.unlock();
  if (mine.error) std::rethrow_exception(mine.error);
}

void Database::commitTogether(const std::vector<PendingWrite*>& writes) {
  try {
    Scope together(*this, Access::Write);
    for (PendingWrite* write : writes) {
      try {
        // `own` nests in `together` as a savepoint. If the work throws, its destructor rolls that
        // savepoint back before the catch below stores the error, and the loop goes on to the next
        // writer. Transactions the work opens on this database nest here too, because the scope
        // list belongs to the thread running it.
        Scope own(*this, Access::Write);
        (*write->work)(own.transaction());
        own.commit();
      } catch (...) {
        write->error = std::current_exception();
      }
    }
    together.commit();
  } catch (...) {
    // The shared transaction failed (begin or commit): nothing of it is kept.
    for (PendingWrite* write : writes) {
      if (!write->error) write->error = std::current_exception();
    }
  }
}

// begin() runs in the initialiser list and uses enclosing_, sameDatabase_ and writerLock_, so
// these must stay declared before connection_. The thread's pointer is set last, so a constructor
// that throws leaves the list untouched.
Database::Scope::Scope(Database& db, Access access)
    : db_(db),
      access_(access == Access::ReadFirst ? Access::Read : access),
      upgradable_(access == Access::ReadFirst),
      enclosing_(innermostScope_),
      connection_(begin()),
      transaction_(connection_) {
  innermostScope_ = this;
}

Database::Scope::~Scope() {
  if (!finished_) {
    try {
      finish(false);
    } catch (...) {
      // Rolling back reports nothing worth more than the error being unwound.
    }
  }
  innermostScope_ = enclosing_;
}

DatabaseConnection& Database::Scope::begin() {
  for (Scope* scope = enclosing_; scope; scope = scope->enclosing_) {
    if (&scope->db_ == &db_) {
      sameDatabase_ = scope;
      break;
    }
  }
  if (sameDatabase_) {
    // Inside another transaction, ReadFirst is whatever that one is now.
    if (upgradable_) access_ = sameDatabase_->access_;
    upgradable_ = sameDatabase_->upgradable_;
    if (access_ == Access::Write && sameDatabase_->access_ == Access::Read) {
      // Unwinds to the outermost transact, which runs the whole function again as a write.
      // Example: an outer ReadFirst starts as a read and a nested write throws here; in the second
      // run the outer scope is a write and the nested one gets its savepoint. Code in between must
      // not swallow this exception.
      if (upgradable_) throw WriteNeeded{};
      throw std::logic_error("a write inside a read-only transaction");
    }
    Transaction(sameDatabase_->connection_).exec("SAVEPOINT nested");
    return sameDatabase_->connection_;
  }
  DatabaseConnection& connection = db_.acquire();
  try {
    // The writer's turn is held until the transaction ends, so BEGIN IMMEDIATE contends only with
    // connections outside this Database, where the 5-second busy timeout applies. A plain BEGIN
    // takes no lock yet: a reader's view of the data is fixed at its first read.
    if (access_ == Access::Write) writerLock_ = std::unique_lock(db_.writer_);
    Transaction(connection).exec(access_ == Access::Write ? "BEGIN IMMEDIATE" : "BEGIN");
  } catch (...) {
    // The destructor does not run for a Scope whose constructor failed, so the turn and the
    // connection are given back here.
    if (writerLock_) writerLock_.unlock();
    db_.release(connection);
    throw;
  }
  return connection;
}

void Database::Scope::commit() { finish(true); }

void Database::Scope::finish(bool commit) {
  // Set before any SQL runs, so that the destructor does not try to finish again after a failed
  // commit.
  finished_ = true;
  Transaction tx(connection_);
  if (sameDatabase_) {
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE is needed
    // either way. Nested savepoints can share one name, as SQLite picks the innermost match.
    if (!commit) tx.exec("ROLLBACK TO nested");
    tx.exec("RELEASE nested");
    return;
  }
  const auto done = [this] {
    if (writerLock_) writerLock_.unlock();
    db_.release(connection_);
  };
  try {
    tx.exec(commit ? "COMMIT" : "ROLLBACK");
  } catch (...) {
    // A failed COMMIT can leave the transaction open; it is rolled back so that the next user of
    // this connection can begin its own.
    rollbackQuietly(tx);
    done();
    throw;
  }
  done();
}

}  // namespace tolvex::sandbox
