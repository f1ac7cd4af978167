#include "database.h"

#include <sqlite3.h>

#include <fmt/format.h>

namespace tolvex::sandbox {
namespace {

constexpr int kSchemaVersion = 1;

constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS games (
  game_key TEXT PRIMARY KEY,
  name     TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS accounts (
  account_key TEXT PRIMARY KEY,
  game_key    TEXT NOT NULL REFERENCES games(game_key),
  created_at  INTEGER NOT NULL
);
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
CREATE TABLE IF NOT EXISTS game_tokens (
  token_hash  TEXT PRIMARY KEY,
  account_key TEXT NOT NULL REFERENCES accounts(account_key),
  issued_at   INTEGER NOT NULL
);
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
  seen_at      INTEGER NOT NULL,
  PRIMARY KEY (account_key, device_id)
);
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
CREATE TABLE IF NOT EXISTS oauth_codes (
  code_hash      TEXT PRIMARY KEY,
  provider       TEXT NOT NULL,
  client_id      TEXT NOT NULL,
  redirect_uri   TEXT NOT NULL,
  code_challenge TEXT NOT NULL,
  user_id        TEXT NOT NULL,
  expires_at     INTEGER NOT NULL
);
-- A grant groups the access and refresh tokens of one code exchange, so that
-- revoking any of them revokes all.
CREATE TABLE IF NOT EXISTS oauth_tokens (
  token_hash TEXT PRIMARY KEY,
  grant_id   TEXT NOT NULL,
  provider   TEXT NOT NULL,
  kind       TEXT NOT NULL CHECK (kind IN ('access', 'refresh')),
  client_id  TEXT NOT NULL,
  user_id    TEXT NOT NULL,
  expires_at INTEGER
);
CREATE INDEX IF NOT EXISTS oauth_tokens_by_grant ON oauth_tokens(grant_id);
)sql";

[[noreturn]] void fail(sqlite3* connection, std::string_view what) {
  throw DatabaseError(fmt::format("{}: {}", what, sqlite3_errmsg(connection)));
}

// Runs each statement of a parameterless script (the schema) in turn.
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

}  // namespace

Query::Query(sqlite3* connection, std::string_view sql) : connection_(connection) {
  if (sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &statement_,
                         nullptr) != SQLITE_OK) {
    fail(connection, "cannot prepare a statement");
  }
}

Query::Query(Query&& other) noexcept
    : connection_(other.connection_), statement_(std::exchange(other.statement_, nullptr)) {}

Query::~Query() { sqlite3_finalize(statement_); }

Query& Query::bind(int index, std::string_view value) {
  if (sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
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
  const auto* data = sqlite3_column_text(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  return data ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size))
              : std::string();
}

std::int64_t Query::integer(int column) const { return sqlite3_column_int64(statement_, column); }

bool Query::isNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int Transaction::changes() const { return sqlite3_changes(connection_); }

Database::Database(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &connection_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    const std::string reason = connection_ ? sqlite3_errmsg(connection_) : "out of memory";
    sqlite3_close(connection_);
    throw DatabaseError(fmt::format("cannot open database {}: {}", path, reason));
  }
  try {
    Transaction tx(connection_);
    tx.exec("PRAGMA busy_timeout = 5000");
    tx.exec("PRAGMA foreign_keys = ON");
    // In-memory databases report "memory"; only files can and must use WAL.
    const std::string mode = tx.firstText("PRAGMA journal_mode = WAL").value_or("");
    if (mode != "wal" && mode != "memory") {
      throw DatabaseError(fmt::format("cannot use WAL journal mode for {}", path));
    }
    if (const std::string version = tx.firstText("PRAGMA user_version").value_or("0");
        std::stoi(version) > kSchemaVersion) {
      throw DatabaseError(fmt::format(
          "database {} was made by a newer tolvex-sandbox (schema version {})", path, version));
    }
    execScript(connection_, kSchema);
    execScript(connection_, fmt::format("PRAGMA user_version = {}", kSchemaVersion));
  } catch (...) {
    sqlite3_close(connection_);
    throw;
  }
}

Database::~Database() { sqlite3_close(connection_); }

void Database::rollback() noexcept {
  try {
    Transaction(connection_).exec("ROLLBACK");
  } catch (const DatabaseError&) {
    // SQLite may have rolled back already (it does on some errors).
  }
}

}  // namespace tolvex::sandbox
