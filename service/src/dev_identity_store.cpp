#include "dev_identity_store.h"

#include "crypto.h"

#include <fmt/format.h>

namespace tolvex::sandbox {
namespace {

constexpr std::string_view kUserColumns = "SELECT user_id, name, email, gender FROM dev_users";

// Relies on the column order id, name, email, gender, both in kUserColumns and in the join of
// userOfAccessToken; a reordered SELECT would still compile and fill the wrong members.
DevUser userFromRow(const Query& q) { return {q.text(0), q.text(1), q.text(2), q.text(3)}; }

void insertToken(Transaction& tx, const std::string& token, std::string_view provider,
                 std::string_view kind, const Grant& grant, std::optional<std::int64_t> expiresAt) {
  tx.exec(
      "INSERT INTO oauth_tokens (token_hash, grant_id, provider, kind, client_id, user_id,"
      " expires_at, scope) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      sha256Hex(token), grant.id, provider, kind, grant.clientId, grant.userId, expiresAt,
      grant.scope);
}

std::optional<Grant> grantOf(Transaction& tx, std::string_view provider, const std::string& token,
                             std::string_view kindCondition) {
  auto q = tx.query(fmt::format("SELECT grant_id, client_id, user_id, scope FROM oauth_tokens"
                                " WHERE token_hash = ?1 AND provider = ?2{}",
                                kindCondition),
                    sha256Hex(token), provider);
  if (!q.next()) return std::nullopt;
  return Grant{q.text(0), q.text(1), q.text(2), q.text(3)};
}

}  // namespace

void DevIdentityStore::putUser(std::string_view provider, const DevUser& user) {
  db_.write([&](Transaction& tx) {
    // On a unique key conflict the new row replaces the old one, whereas putClient leaves the
    // existing row alone.
    tx.exec("INSERT OR REPLACE INTO dev_users (provider, user_id, name, email, gender)"
            " VALUES (?1, ?2, ?3, ?4, ?5)",
            provider, user.id, user.name, user.email, user.gender);
  });
}

void DevIdentityStore::putClient(std::string_view provider, const std::string& clientId) {
  db_.write([&](Transaction& tx) {
    tx.exec("INSERT OR IGNORE INTO oauth_clients (provider, client_id) VALUES (?1, ?2)", provider,
            clientId);
  });
}

std::vector<DevUser> DevIdentityStore::users(std::string_view provider) {
  return db_.read([&](Transaction& tx) {
    auto q = tx.query(std::string(kUserColumns) + " WHERE provider = ?1 ORDER BY user_id",
                      provider);
    std::vector<DevUser> users;
    while (q.next()) users.push_back(userFromRow(q));
    return users;
  });
}

std::optional<DevUser> DevIdentityStore::user(std::string_view provider,
                                              const std::string& userId) {
  return db_.read([&](Transaction& tx) -> std::optional<DevUser> {
    auto q = tx.query(std::string(kUserColumns) + " WHERE provider = ?1 AND user_id = ?2",
                      provider, userId);
    if (!q.next()) return std::nullopt;
    return userFromRow(q);
  });
}

bool DevIdentityStore::hasClient(std::string_view provider, const std::string& clientId) {
  return db_.read([&](Transaction& tx) {
    return tx
        .firstText("SELECT client_id FROM oauth_clients WHERE provider = ?1 AND client_id = ?2",
                   provider, clientId)
        .has_value();
  });
}

std::string DevIdentityStore::issueCode(std::string_view provider, const CodeBinding& binding) {
  std::string code = randomHex(32);
  db_.write([&](Transaction& tx) {
    const std::int64_t now = clock_();
    tx.exec("DELETE FROM oauth_codes WHERE expires_at <= ?1 - CASE WHEN grant_id IS NULL"
            " THEN 0 ELSE ?2 END",
            now, kRedeemedCodeMemorySeconds);
    tx.exec(
        "INSERT INTO oauth_codes (code_hash, provider, client_id, redirect_uri, code_challenge,"
        " user_id, expires_at, scope) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        sha256Hex(code), provider, binding.clientId, binding.redirectUri, binding.codeChallenge,
        binding.userId, now + kCodeLifetimeSeconds, binding.scope);
  });
  return code;
}

std::optional<RedeemedCode> DevIdentityStore::redeemCode(std::string_view provider,
                                                         const std::string& code) {
  return db_.write([&](Transaction& tx) -> std::optional<RedeemedCode> {
    const std::string hash = sha256Hex(code);
    RedeemedCode redeemed;
    std::optional<std::string> earlierGrant;
    bool expired = false;
    {
      auto q = tx.query(
          "SELECT client_id, redirect_uri, code_challenge, user_id, scope, grant_id, expires_at"
          " FROM oauth_codes WHERE code_hash = ?1 AND provider = ?2",
          hash, provider);
      if (!q.next()) return std::nullopt;
      redeemed.binding = CodeBinding{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4)};
      if (!q.isNull(5)) earlierGrant = q.text(5);
      expired = q.integer(6) <= clock_();
    }
    if (earlierGrant) {
      revokeGrant(provider, *earlierGrant);
      return std::nullopt;
    }
    redeemed.grantId = randomHex(16);
    tx.exec("UPDATE oauth_codes SET grant_id = ?1 WHERE code_hash = ?2 AND provider = ?3",
            redeemed.grantId, hash, provider);
    if (expired) return std::nullopt;
    return redeemed;
  });
}

IssuedTokens DevIdentityStore::issueTokens(std::string_view provider, const Grant& grant,
                                           std::int64_t accessLifetimeSeconds) {
  return db_.write([&](Transaction& tx) {
    IssuedTokens tokens{issueAccessToken(provider, grant, accessLifetimeSeconds), randomHex(32)};
    insertToken(tx, tokens.refreshToken, provider, "refresh", grant, std::nullopt);
    return tokens;
  });
}

std::string DevIdentityStore::issueAccessToken(std::string_view provider, const Grant& grant,
                                               std::int64_t accessLifetimeSeconds) {
  std::string token = randomHex(32);
  db_.write([&](Transaction& tx) {
    insertToken(tx, token, provider, "access", grant, clock_() + accessLifetimeSeconds);
  });
  return token;
}

std::optional<Grant> DevIdentityStore::grantOfRefreshToken(std::string_view provider,
                                                           const std::string& token) {
  return db_.read(
      [&](Transaction& tx) { return grantOf(tx, provider, token, " AND kind = 'refresh'"); });
}

std::optional<Grant> DevIdentityStore::grantOfToken(std::string_view provider,
                                                    const std::string& token) {
  return db_.read([&](Transaction& tx) { return grantOf(tx, provider, token, ""); });
}

void DevIdentityStore::revokeGrant(std::string_view provider, const std::string& grantId) {
  db_.write([&](Transaction& tx) {
    tx.exec("DELETE FROM oauth_tokens WHERE grant_id = ?1 AND provider = ?2", grantId, provider);
  });
}

std::optional<DevUser> DevIdentityStore::userOfAccessToken(std::string_view provider,
                                                           const std::string& token) {
  return db_.read([&](Transaction& tx) -> std::optional<DevUser> {
    // Because of the inner join, a token whose user row is gone yields nothing, just like an
    // expired one.
    auto q = tx.query(
        "SELECT u.user_id, u.name, u.email, u.gender FROM oauth_tokens t"
        " JOIN dev_users u ON u.provider = t.provider AND u.user_id = t.user_id"
        " WHERE t.token_hash = ?1 AND t.provider = ?2 AND t.kind = 'access'"
        " AND t.expires_at > ?3",
        sha256Hex(token), provider, clock_());
    if (!q.next()) return std::nullopt;
    return userFromRow(q);
  });
}

}  // namespace tolvex::sandbox
