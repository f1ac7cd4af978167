/*
 * Stores which token hash each installation currently has and the pushes addressed to those
 * hashes. Registration hands out the plain token and keeps only its hash, so the other methods
 * take hashes or compute them. Senders add pushes one device at a time, and polls read on from the
 * last id they saw. Each method runs in a transaction of its own, so a push is stored by the time
 * addPush returns its id.
 */
#include "push_store.h"

#include "crypto.h"

namespace tolvex::sandbox {
namespace {

constexpr std::size_t kTokenBytes = 32;

// AUTOINCREMENT never reuses an id, even after old pushes are deleted, so a client's cursor cannot
// skip a later push. The index serves the lookups by device and id.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS push_devices ("
    " installation TEXT PRIMARY KEY,"
    " token_hash TEXT NOT NULL UNIQUE,"
    " registered_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS push_messages ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " token_hash TEXT NOT NULL,"
    " payload TEXT NOT NULL,"
    " sent_at INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS push_messages_by_device ON push_messages (token_hash, id)",
};

}  // namespace

PushStore::PushStore(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {
  db_.write([](Transaction& tx) {
    for (const char* statement : kSchema) tx.exec(statement);
  });
}

std::string PushStore::registerDevice(const std::string& installation, const std::optional<std::string>& token) {
  return db_.write([&](Transaction& tx) {
    if (token) {
      const auto current = tx.firstText("SELECT token_hash FROM push_devices WHERE installation = ?1", installation);
      // Only the installation's own current token is confirmed. An outdated one, or one that
      // belongs to another installation, falls through to a fresh token.
      if (current && *current == sha256Hex(*token)) return *token;
    }
    std::string fresh = randomHex(kTokenBytes);
    // The installation is the key, so registering again overwrites its row and the earlier token
    // stops being known. Pushes are filed by token hash, so those for the earlier token do not
    // move to the new one.
    tx.exec(
        "INSERT INTO push_devices (installation, token_hash, registered_at) VALUES (?1, ?2, ?3)"
        " ON CONFLICT (installation) DO UPDATE SET token_hash = excluded.token_hash,"
        " registered_at = excluded.registered_at",
        installation, sha256Hex(fresh), clock_());
    return fresh;
  });
}

bool PushStore::hasDevice(const std::string& tokenHash) {
  return db_.read([&](Transaction& tx) {
    return tx.firstText("SELECT 1 FROM push_devices WHERE token_hash = ?1", tokenHash).has_value();
  });
}

std::int64_t PushStore::newestPush(const std::string& tokenHash) {
  return db_.read([&](Transaction& tx) {
    // MAX over no rows is NULL, which COALESCE turns into 0.
    auto q = tx.query("SELECT COALESCE(MAX(id), 0) FROM push_messages WHERE token_hash = ?1", tokenHash);
    return q.next() ? q.integer(0) : std::int64_t{0};
  });
}

std::vector<StoredPush> PushStore::pushesAfter(const std::string& tokenHash, std::int64_t after, int limit) {
  return db_.read([&](Transaction& tx) {
    std::vector<StoredPush> pushes;
    auto q = tx.query("SELECT id, payload FROM push_messages WHERE token_hash = ?1 AND id > ?2 ORDER BY id LIMIT ?3",
                      tokenHash, after, std::int64_t{limit});
    while (q.next()) pushes.push_back({q.integer(0), q.text(1)});
    return pushes;
  });
}

std::int64_t PushStore::addPush(const std::string& tokenHash, const std::string& payload) {
  return db_.write([&](Transaction& tx) {
    tx.exec("INSERT INTO push_messages (token_hash, payload, sent_at) VALUES (?1, ?2, ?3)", tokenHash, payload,
            clock_());
    // Must come right after the insert and in its transaction, before another insert changes the
    // value.
    auto q = tx.query("SELECT last_insert_rowid()");
    const std::int64_t id = q.next() ? q.integer(0) : 0;
    // Ids are shared by all devices. After push 1500 this device's rows up to id 500 go, which
    // leaves at most 1000.
    tx.exec("DELETE FROM push_messages WHERE token_hash = ?1 AND id <= ?2", tokenHash,
            id - std::int64_t{kKeptPerDevice});
    return id;
  });
}

std::vector<std::string> PushStore::devicesOfAccount(const std::string& accountKey) {
  return db_.read([&](Transaction& tx) {
    // The push keys the login requests recorded with the account's devices.
    std::vector<std::string> hashes;
    // Several devices may carry the same key, and DISTINCT keeps one push from being sent to it
    // twice.
    auto q = tx.query("SELECT DISTINCT push_key FROM devices WHERE account_key = ?1 AND push_key <> ''", accountKey);
    while (q.next()) hashes.push_back(sha256Hex(q.text(0)));
    std::vector<std::string> registered;
    for (const std::string& hash : hashes) {
      // Drops keys whose token was never registered here or has been replaced since the login.
      if (tx.firstText("SELECT 1 FROM push_devices WHERE token_hash = ?1", hash)) registered.push_back(hash);
    }
    return registered;
  });
}

}  // namespace tolvex::sandbox
