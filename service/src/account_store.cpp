#include "account_store.h"

#include "crypto.h"

namespace tolvex::sandbox {
namespace {

constexpr std::string_view kIdentityAccount =
    "SELECT account_key FROM identities WHERE game_key = ?1 AND idp = ?2 AND subject = ?3";

// A token: random bytes, then the first bytes of their HMAC with the
// database's key over the account they were issued for.
constexpr std::size_t kTokenNonceBytes = 16;
constexpr std::size_t kTokenSignatureBytes = 16;
constexpr std::string_view kTokenKeyName = "game-token";
constexpr std::size_t kTokenKeyBytes = 32;

std::string tokenSignature(const std::string& key, const std::string& accountKey, std::string_view nonce) {
  std::string message;
  message.reserve(accountKey.size() + nonce.size() + 1);
  message.append(accountKey).append(1, '\n').append(nonce);
  return hmacSha256Hex(key, message, kTokenSignatureBytes);
}

// The key, made once when the database is new; every store and restart reads the same.
std::string tokenKeyOf(Database& db) {
  return db.write([](Transaction& tx) {
    tx.exec("INSERT INTO service_keys (name, key) VALUES (?1, ?2) ON CONFLICT (name) DO NOTHING", kTokenKeyName,
            randomHex(kTokenKeyBytes));
    return tx.firstText("SELECT key FROM service_keys WHERE name = ?1", kTokenKeyName).value_or("");
  });
}

// Empty when the identity was never attached in this game. The same idp and subject can belong to
// different accounts in different games, because game_key is part of the lookup.
std::optional<std::string> identityAccount(Transaction& tx, const std::string& gameKey,
                                           const Identity& identity) {
  return tx.firstText(kIdentityAccount, gameKey, identity.idp, identity.subject);
}

// An account key that exists under another game counts as missing here.
bool accountExists(Transaction& tx, const std::string& gameKey, const std::string& accountKey) {
  return tx
      .firstText("SELECT account_key FROM accounts WHERE game_key = ?1 AND account_key = ?2",
                 gameKey, accountKey)
      .has_value();
}

// A known identity keeps its account_key and linked_at, since the conflict branch sets only the
// e-mail. This function therefore never moves an identity to another account, and callers must
// settle who owns it first. The conflict clause needs a unique key over game_key, idp and subject.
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

AccountStore::AccountStore(Database& db, Clock clock) : db_(db), clock_(std::move(clock)), tokenKey_(tokenKeyOf(db)) {}

// Putting a known key again changes the name in place, so the game's row stays the same one.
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
  const auto known = db_.read([&](Transaction& tx) -> std::optional<std::string> {
    auto q = tx.query("SELECT account_key, email FROM identities WHERE game_key = ?1 AND idp = ?2 AND subject = ?3",
                      gameKey, identity.idp, identity.subject);
    // An empty e-mail keeps the one already known.
    if (!q.next() || (!identity.email.empty() && q.text(1) != identity.email)) return std::nullopt;
    return q.text(0);
  });
  if (known) return *known;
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

// The account is checked before the owner, so an unknown account is reported as such even if the
// identity already belongs to someone. Both refusals return before anything is written.
LinkOutcome AccountStore::link(const std::string& gameKey, const Identity& identity,
                               const std::string& accountKey) {
  return db_.write([&](Transaction& tx) {
    if (!accountExists(tx, gameKey, accountKey)) {
      return LinkOutcome::UnknownAccount;
    }
    // Only a different owner is a conflict. If the identity belongs to U1, linking it to U1 again
    // gives Linked and refreshes the e-mail, while linking it to U2 gives Conflict.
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
    // The clock counts whole seconds, so two links can share a linked_at, and rowid then settles
    // their order. Later sign-ins leave linked_at alone and do not reorder the list.
    auto q = tx.query(
        "SELECT idp, subject, email FROM identities"
        " WHERE game_key = ?1 AND account_key = ?2 AND idp <> ?3"
        " ORDER BY linked_at, rowid",
        gameKey, accountKey, kGuestIdp);
    std::vector<Identity> identities;
    while (q.next()) {
      // The columns fill Identity by position, so the SELECT list must keep the order idp,
      // subject, email.
      identities.push_back({q.text(0), q.text(1), q.text(2)});
    }
    return identities;
  });
}

std::string AccountStore::issueToken(const std::string& accountKey) const {
  std::string token = randomHex(kTokenNonceBytes);
  token += tokenSignature(tokenKey_, accountKey, token);
  return token;
}

bool AccountStore::isSignedFor(const std::string& accountKey, const std::string& token) const {
  constexpr std::size_t kNonceLength = kTokenNonceBytes * 2;
  if (token.size() != kNonceLength + kTokenSignatureBytes * 2) return false;
  const std::string_view nonce = std::string_view(token).substr(0, kNonceLength);
  return sameSecret(std::string_view(token).substr(kNonceLength), tokenSignature(tokenKey_, accountKey, nonce));
}

bool AccountStore::isLiveToken(const std::string& gameKey, const std::string& accountKey,
                               const std::string& token) {
  if (!isSignedFor(accountKey, token)) return false;
  return db_.read([&](Transaction& tx) {
    return tx
        .firstText(
            "SELECT a.account_key FROM accounts a WHERE a.account_key = ?1 AND a.game_key = ?2"
            " AND NOT EXISTS (SELECT 1 FROM revoked_game_tokens r WHERE r.token_hash = ?3)",
            accountKey, gameKey, sha256Hex(token))
        .has_value();
  });
}

bool AccountStore::revokeToken(const std::string& accountKey, const std::string& token) {
  if (!isSignedFor(accountKey, token)) return false;
  return db_.write([&](Transaction& tx) {
    tx.exec("INSERT INTO revoked_game_tokens (token_hash, account_key, revoked_at) VALUES (?1, ?2, ?3)"
            " ON CONFLICT (token_hash) DO NOTHING",
            sha256Hex(token), accountKey, clock_());
    return tx.changes() > 0;
  });
}

void AccountStore::recordDevice(const std::string& accountKey, const DeviceFacts& facts) {
  if (device(accountKey, facts.deviceId) == facts) return;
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
    // deviceId comes from the argument because the query does not select it. Columns 0 to 11 then
    // fill the other twelve fields by position, so the SELECT list and the struct must change
    // together.
    return DeviceFacts{deviceId,    q.text(0), q.text(1), q.text(2),  q.text(3),
                       q.text(4),   q.text(5), q.text(6), q.text(7),  q.text(8),
                       q.text(9),   q.text(10), q.text(11)};
  });
}

}  // namespace tolvex::sandbox
