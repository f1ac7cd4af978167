#pragma once

#include "clock.h"
#include "database.h"

#include <optional>
#include <string>
#include <vector>

namespace tolvex::sandbox {

inline constexpr std::string_view kFacebookProvider = "facebook";
inline constexpr std::string_view kGoogleProvider = "google";

// A seeded test user of a development identity provider; empty members are unknown.
struct DevUser {
  std::string id;
  std::string name;
  std::string email;
  std::string gender;
};

// What an authorization code was issued for.
struct CodeBinding {
  std::string clientId;
  std::string redirectUri;
  std::string codeChallenge;
  std::string userId;
};

struct IssuedTokens {
  std::string accessToken;
  std::string refreshToken;  // empty when the provider issues none
};

// Test users, OAuth clients, authorization codes and tokens of the development
// providers. Codes and tokens are kept as SHA-256 hashes only.
class DevIdentityStore {
 public:
  static constexpr std::int64_t kCodeLifetimeSeconds = 60;

  DevIdentityStore(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

  void putUser(std::string_view provider, const DevUser& user);
  void putClient(std::string_view provider, const std::string& clientId);

  std::vector<DevUser> users(std::string_view provider);
  std::optional<DevUser> user(std::string_view provider, const std::string& userId);
  bool hasClient(std::string_view provider, const std::string& clientId);

  std::string issueCode(std::string_view provider, const CodeBinding& binding);
  // Consumes the code: a second redemption, or one after expiry, finds nothing.
  std::optional<CodeBinding> redeemCode(std::string_view provider, const std::string& code);

  IssuedTokens issueTokens(std::string_view provider, const std::string& clientId,
                           const std::string& userId, std::int64_t accessLifetimeSeconds,
                           bool withRefreshToken);
  // A new access token from a live refresh token of that client.
  std::optional<std::string> refreshAccessToken(std::string_view provider,
                                                const std::string& clientId,
                                                const std::string& refreshToken,
                                                std::int64_t accessLifetimeSeconds);
  std::optional<DevUser> userOfAccessToken(std::string_view provider, const std::string& token);
  // Revokes every token of the grant the token belongs to; false if it is unknown.
  bool revoke(std::string_view provider, const std::string& token);

 private:
  Database& db_;
  Clock clock_;
};

}  // namespace tolvex::sandbox
