#include "account_store.h"

#include "crypto.h"

namespace tolvex::sandbox {
namespace {

constexpr std::string_view kIdentityAccount =
    "SELECT account_key FROM identities WHERE game_key = ?1 AND idp = ?2 AND subject = ?3";

std::optional<std::string> identityAccount(Transaction& tx, const std::string& gameKey,
                                           const Identity& identity) {
  return tx.firstText(kIdentityAccount, gameKey, identity.idp, identity.subject);
}

bool accountExists(Transaction& tx, const std::string& gameKey, const std::string& accountKey) {
  return tx
      .firstText("SELECT account_key FROM accounts WHERE game_key = ?1 AND account_key = ?2",
                 gameKey, accountKey)
      .has_value();
}

void attachIdentity(Transaction& tx, const std::string& gameKey, const Identity& identity,
                    const std::string& accountKey, std::int64_t now) {
  // An empty e-mail keeps the one already known.
  tx.exec(
      "INSERT INTO identities (game_key, idp, subject, account_key, email, linked_at)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6)"
      " ON CONFLICT (game_key, idp, subject) DO UPDATE SET"
      "   email = CASE WHEN excluded.email = '' THEN email ELSE excluded.email END",
      gameKey, identity.idp, identity.subject, accountKey, identity.email, now);
}

}  // namespace

void AccountStore::putGame(const std::string& gameKey, const std::string& name) {
  db_.write([&](Transaction& tx) {
    tx.exec(
        "INSERT INTO games (game_key, name) VALUES (?1, ?2)"
        " ON CONFLICT (game_key) DO UPDATE SET name = excluded.name",
        gameKey, name);
  });
}

bool AccountStore::hasGame(const std::string& gameKey) {
  return db_.read([&](Transaction& tx) {
    return tx.firstText("SELECT game_key FROM games WHERE game_key = ?1", gameKey).has_value();
  });
}

bool AccountStore::hasAccount(const std::string& gameKey, const std::string& accountKey) {
  return db_.read([&](Transaction& tx) { return accountExists(tx, gameKey, accountKey); });
}

std::optional<std::string> AccountStore::accountOf(const std::string& gameKey,
                                                   const Identity& identity) {
  return db_.read([&](Transaction& tx) { return identityAccount(tx, gameKey, identity); });
}

std::string AccountStore::findOrCreateAccount(const std::string& gameKey,
                                              const Identity& identity) {
  return db_.write([&](Transaction& tx) {
    const std::int64_t now = clock_();
    std::string accountKey;
    if (auto existing = identityAccount(tx, gameKey, identity)) {
      accountKey = std::move(*existing);
    } else {
      // A key taken already (48 random bits: next to never) inserts nothing; another is drawn.
      do {
        accountKey = std::string("U").append(randomHex(6, true));
        tx.exec("INSERT INTO accounts (account_key, game_key, created_at) VALUES (?1, ?2, ?3)"
                " ON CONFLICT (account_key) DO NOTHING",
                accountKey, gameKey, now);
      } while (tx.changes() == 0);
    }
    attachIdentity(tx, gameKey, identity, accountKey, now);
    return accountKey;
  });
}

LinkOutcome AccountStore::link(const std::string& gameKey, const Identity& identity,
                               const std::string& accountKey) {
  return db_.write([&](Transaction& tx) {
    if (!accountExists(tx, gameKey, accountKey)) {
      return LinkOutcome::UnknownAccount;
    }
    if (auto owner = identityAccount(tx, gameKey, identity); owner && *owner != accountKey) {
      return LinkOutcome::Conflict;
    }
    attachIdentity(tx, gameKey, identity, accountKey, clock_());
    return LinkOutcome::Linked;
  });
}

std::vector<Identity> AccountStore::providerIdentities(const std::string& gameKey,
                                                       const std::string& accountKey) {
  return db_.read([&](Transaction& tx) {
    auto q = tx.query(
        "SELECT idp, subject, email FROM identities"
        " WHERE game_key = ?1 AND account_key = ?2 AND idp <> ?3"
        " ORDER BY linked_at, rowid",
        gameKey, accountKey, kGuestIdp);
    std::vector<Identity> identities;
    while (q.next()) {
      identities.push_back({q.text(0), q.text(1), q.text(2)});
    }
    return identities;
  });
}

std::string AccountStore::issueToken(const std::string& accountKey) {
  std::string token = randomHex(16);
  db_.write([&](Transaction& tx) {
    tx.exec("INSERT INTO game_tokens (token_hash, account_key, issued_at) VALUES (?1, ?2, ?3)",
            sha256Hex(token), accountKey, clock_());
  });
  return token;
}

bool AccountStore::isLiveToken(const std::string& gameKey, const std::string& accountKey,
                               const std::string& token) {
  return db_.read([&](Transaction& tx) {
    return tx
        .firstText(
            "SELECT t.account_key FROM game_tokens t JOIN accounts a USING (account_key)"
            " WHERE t.token_hash = ?1 AND t.account_key = ?2 AND a.game_key = ?3",
            sha256Hex(token), accountKey, gameKey)
        .has_value();
  });
}

bool AccountStore::revokeToken(const std::string& accountKey, const std::string& token) {
  return db_.write([&](Transaction& tx) {
    tx.exec("DELETE FROM game_tokens WHERE token_hash = ?1 AND account_key = ?2",
            sha256Hex(token), accountKey);
    return tx.changes() > 0;
  });
}

void AccountStore::recordDevice(const std::string& accountKey, const DeviceFacts& facts) {
  db_.write([&](Transaction& tx) {
    tx.exec(
        "INSERT OR REPLACE INTO devices (account_key, device_id, push_key, night_push, os,"
        " os_version, market, device_type, language, country, carrier, gmt, game_version,"
        " sdk_version, seen_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12,"
        " ?13, ?14, ?15)",
        accountKey, facts.deviceId, facts.pushKey, facts.nightPush, facts.os, facts.osVersion,
        facts.market, facts.deviceType, facts.language, facts.country, facts.carrier, facts.gmt,
        facts.gameVersion, facts.sdkVersion, clock_());
  });
}

std::optional<DeviceFacts> AccountStore::device(const std::string& accountKey,
                                                const std::string& deviceId) {
  return db_.read([&](Transaction& tx) -> std::optional<DeviceFacts> {
    auto q = tx.query(
        "SELECT push_key, night_push, os, os_version, market, device_type, language, country,"
        " carrier, gmt, game_version, sdk_version FROM devices"
        " WHERE account_key = ?1 AND device_id = ?2",
        accountKey, deviceId);
    if (!q.next()) return std::nullopt;
    return DeviceFacts{deviceId,    q.text(0), q.text(1), q.text(2),  q.text(3),
                       q.text(4),   q.text(5), q.text(6), q.text(7),  q.text(8),
                       q.text(9),   q.text(10), q.text(11)};
  });
}

}  // namespace tolvex::sandbox
