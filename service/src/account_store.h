#pragma once

#include "clock.h"
#include "database.h"

#include <optional>
#include <string>
#include <vector>

namespace tolvex::sandbox {

// Identity provider codes as the SDK sends them in "pIDP".
inline constexpr std::string_view kGuestIdp = "1";
inline constexpr std::string_view kFacebookIdp = "3";
inline constexpr std::string_view kGoogleIdp = "5";

// Who signs in: a guest device (subject = device id) or a provider user.
struct Identity {
  std::string idp;
  std::string subject;
  std::string email;
};

// What a login tells about the device it came from.
struct DeviceFacts {
  std::string deviceId;
  std::string pushKey;
  std::string nightPush;
  std::string os;
  std::string osVersion;
  std::string market;
  std::string deviceType;
  std::string language;
  std::string country;
  std::string carrier;
  std::string gmt;
  std::string gameVersion;
  std::string sdkVersion;

  bool operator==(const DeviceFacts&) const = default;
};

enum class LinkOutcome { Linked, UnknownAccount, Conflict };

// Games, their accounts, the identities attached to them and game tokens.
// What a returning player's login asks for is only read: its identity, its
// device as it was, and a token that is signed rather than stored.
class AccountStore {
 public:
  // Reads the key game tokens are signed with, made when the database was new.
  AccountStore(Database& db, Clock clock);

  void putGame(const std::string& gameKey, const std::string& name);
  bool hasGame(const std::string& gameKey);
  bool hasAccount(const std::string& gameKey, const std::string& accountKey);

  // The account the identity belongs to in that game, if any; changes nothing.
  std::optional<std::string> accountOf(const std::string& gameKey, const Identity& identity);
  // The identity's account, created on first sight; refreshes its e-mail
  // (writing only when either is new).
  std::string findOrCreateAccount(const std::string& gameKey, const Identity& identity);
  LinkOutcome link(const std::string& gameKey, const Identity& identity,
                   const std::string& accountKey);
  // Provider identities (never guests) of the account, oldest link first.
  std::vector<Identity> providerIdentities(const std::string& gameKey,
                                           const std::string& accountKey);

  // A fresh token for the account: random, and signed for the account, so
  // that issuing one stores nothing.
  std::string issueToken(const std::string& accountKey) const;
  // Whether `token` is a live token of that account of that game.
  bool isLiveToken(const std::string& gameKey, const std::string& accountKey,
                   const std::string& token);
  // Invalidates a live token of that account (its hash is kept among the
  // revoked); false if it is none.
  bool revokeToken(const std::string& accountKey, const std::string& token);

  // Stores the facts, unless the device is stored with these already.
  void recordDevice(const std::string& accountKey, const DeviceFacts& facts);
  std::optional<DeviceFacts> device(const std::string& accountKey, const std::string& deviceId);

 private:
  // Whether `token` was issued for `accountKey` by this database.
  bool isSignedFor(const std::string& accountKey, const std::string& token) const;

  Database& db_;
  Clock clock_;
  std::string tokenKey_;
};

}  // namespace tolvex::sandbox
