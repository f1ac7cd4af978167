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
  std::string scope;
};

// The consent one code exchange got: its tokens share it, and revoking any of them ends it.
struct Grant {
  std::string id;
  std::string clientId;
  std::string userId;
  std::string scope;  // an access token's may be narrower than its refresh token's
};

struct RedeemedCode {
  CodeBinding binding;
  std::string grantId;  // for the tokens the code is exchanged for
};

struct IssuedTokens {
  std::string accessToken;
  std::string refreshToken;
};

// Test users, OAuth clients, authorization codes and tokens of the development
// providers. Codes and tokens are kept as SHA-256 hashes only. What may be
// issued is for the caller to decide; this only keeps it.
class DevIdentityStore {
 public:
  static constexpr std::int64_t kCodeLifetimeSeconds = 60;
  // How long a redeemed code is remembered, so that using it again revokes its grant.
  static constexpr std::int64_t kRedeemedCodeMemorySeconds = 24 * 3600;

  DevIdentityStore(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

  void putUser(std::string_view provider, const DevUser& user);
  void putClient(std::string_view provider, const std::string& clientId);

  std::vector<DevUser> users(std::string_view provider);
  std::optional<DevUser> user(std::string_view provider, const std::string& userId);
  bool hasClient(std::string_view provider, const std::string& clientId);

  std::string issueCode(std::string_view provider, const CodeBinding& binding);
  // Consumes the code. None for an unknown or expired code, and for one used
  // before, whose grant is then revoked (RFC 6749 section 4.1.2).
  std::optional<RedeemedCode> redeemCode(std::string_view provider, const std::string& code);

  // An access token and a refresh token of the grant.
  IssuedTokens issueTokens(std::string_view provider, const Grant& grant,
                           std::int64_t accessLifetimeSeconds);
  // Another access token of the grant, with the grant's scope or a part of it.
  std::string issueAccessToken(std::string_view provider, const Grant& grant,
                               std::int64_t accessLifetimeSeconds);

  // The grant of a refresh token that has not been revoked.
  std::optional<Grant> grantOfRefreshToken(std::string_view provider, const std::string& token);
  // The grant of any token still stored, expired access tokens included.
  std::optional<Grant> grantOfToken(std::string_view provider, const std::string& token);
  void revokeGrant(std::string_view provider, const std::string& grantId);

  std::optional<DevUser> userOfAccessToken(std::string_view provider, const std::string& token);

 private:
  Database& db_;
  Clock clock_;
};

}  // namespace tolvex::sandbox
