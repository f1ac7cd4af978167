/*
 * Keeps the users, clients, authorization codes and tokens of the sandbox's OAuth providers in SQL
 * tables, with the provider as part of every lookup. A sign-in runs from issueCode through
 * redeemCode, which hands the stored binding back, to issueTokens, whose access token
 * userOfAccessToken later maps to a user. The tokens of one sign-in share a random grant id, which
 * refreshAccessToken passes on and revoke deletes by.
 */
#include "dev_identity_store.h"

#include "crypto.h"

namespace tolvex::sandbox {
namespace {

constexpr std::string_view kUserColumns = "SELECT user_id, name, email, gender FROM dev_users";

// Relies on the column order id, name, email, gender, both in kUserColumns and in the join of
// userOfAccessToken; a reordered SELECT would still compile and fill the wrong members.
DevUser userFromRow(const Query& q) { return {q.text(0), q.text(1), q.text(2), q.text(3)}; }

void insertToken(Transaction& tx, const std::string& token, const std::string& grantId,
                 std::string_view provider, std::string_view kind, const std::string& clientId,
                 const std::string& userId, std::optional<std::int64_t> expiresAt) {
  tx.exec(
      "INSERT INTO oauth_tokens (token_hash, grant_id, provider, kind, client_id, user_id,"
      " expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      sha256Hex(token), grantId, provider, kind, clientId, userId, expiresAt);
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
    // One clock reading serves both statements. A code issued at 1000 expires at 1060: redeemCode
    // accepts it at 1059, and from 1060 on the DELETE below clears it, whichever provider it
    // belongs to.
    const std::int64_t now = clock_();
    tx.exec("DELETE FROM oauth_codes WHERE expires_at <= ?1", now);
    tx.exec(
        "INSERT INTO oauth_codes (code_hash, provider, client_id, redirect_uri, code_challenge,"
        " user_id, expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        sha256Hex(code), provider, binding.clientId, binding.redirectUri, binding.codeChallenge,
        binding.userId, now + kCodeLifetimeSeconds);
  });
  return code;
}

std::optional<CodeBinding> DevIdentityStore::redeemCode(std::string_view provider,
                                                        const std::string& code) {
  // Lookup and delete share one write transaction; split in two, a second redemption could read
  // the row before the first had deleted it.
  return db_.write([&](Transaction& tx) -> std::optional<CodeBinding> {
    const std::string hash = sha256Hex(code);
    std::optional<CodeBinding> binding;
    {
      // The inner scope ends the query before the DELETE changes the same table.
      auto q = tx.query(
          "SELECT client_id, redirect_uri, code_challenge, user_id FROM oauth_codes"
          " WHERE code_hash = ?1 AND provider = ?2 AND expires_at > ?3",
          hash, provider, clock_());
      if (q.next()) binding = CodeBinding{q.text(0), q.text(1), q.text(2), q.text(3)};
    }
    // Runs even when the lookup found nothing, so presenting an expired code removes its row too.
    tx.exec("DELETE FROM oauth_codes WHERE code_hash = ?1 AND provider = ?2", hash, provider);
    return binding;
  });
}

IssuedTokens DevIdentityStore::issueTokens(std::string_view provider,
                                           const std::string& clientId, const std::string& userId,
                                           std::int64_t accessLifetimeSeconds,
                                           bool withRefreshToken) {
  IssuedTokens tokens{randomHex(32), withRefreshToken ? randomHex(32) : std::string()};
  // The shared grant id lets revoke reach both tokens from either one.
  const std::string grantId = randomHex(16);
  db_.write([&](Transaction& tx) {
    insertToken(tx, tokens.accessToken, grantId, provider, "access", clientId, userId,
                clock_() + accessLifetimeSeconds);
    if (withRefreshToken) {
      // Stored without an expiry, and refreshAccessToken tests none, so a refresh token lasts
      // until its grant is revoked.
      insertToken(tx, tokens.refreshToken, grantId, provider, "refresh", clientId, userId,
                  std::nullopt);
    }
  });
  return tokens;
}

std::optional<std::string> DevIdentityStore::refreshAccessToken(
    std::string_view provider, const std::string& clientId, const std::string& refreshToken,
    std::int64_t accessLifetimeSeconds) {
  return db_.write([&](Transaction& tx) -> std::optional<std::string> {
    std::string grantId;
    std::string userId;
    {
      auto q = tx.query(
          "SELECT grant_id, user_id FROM oauth_tokens WHERE token_hash = ?1 AND provider = ?2"
          " AND kind = 'refresh' AND client_id = ?3",
          sha256Hex(refreshToken), provider, clientId);
      // An unknown token, another provider or client, and an access token passed instead all end
      // here, before anything is written.
      if (!q.next()) return std::nullopt;
      grantId = q.text(0);
      userId = q.text(1);
    }
    // The new token joins the existing grant. The refresh token is not replaced and can be used
    // again, and earlier access tokens run on to their own expiry.
    std::string accessToken = randomHex(32);
    insertToken(tx, accessToken, grantId, provider, "access", clientId, userId,
                clock_() + accessLifetimeSeconds);
    return accessToken;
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

bool DevIdentityStore::revoke(std::string_view provider, const std::string& token) {
  return db_.write([&](Transaction& tx) {
    // Either kind of token will do, expired or not: its hash leads to the grant, whose rows are
    // then deleted. An unknown token leaves the subquery empty, so no row changes and the result
    // is false.
    tx.exec(
        "DELETE FROM oauth_tokens WHERE grant_id IN"
        " (SELECT grant_id FROM oauth_tokens WHERE token_hash = ?1 AND provider = ?2)",
        sha256Hex(token), provider);
    return tx.changes() > 0;
  });
}

}  // namespace tolvex::sandbox
