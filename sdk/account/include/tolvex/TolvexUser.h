#pragma once

/// @file
/// The user record the game reads (as JSON, through iosGetUser).

#include "tolvex/tolvex_export.h"

#include <cstdint>
#include <memory>
#include <string>

#include "tolvex/TolvexTypes.h"

/// Everything the SDK knows about the signed-in user. None of it is stored on
/// disk. Text fields, each an absent or present text with a reader and a
/// setter: uid, platformUID, provider, gameID, email, name, pictureURL,
/// gender, market, accessToken, refreshToken, locale, pushToken, gameToken,
/// cachedProvider, cachedPlatformUID, facebookID, googlePlusID,
/// facebookEmail, googlePlusEmail (setUid, setPlatformUID, ...). Thread: the
/// main thread.
class TOLVEX_EXPORT TolvexUser {
 public:
  /// A new record starts cleared.
  TolvexUser();
/// A new, cleared record.
  static std::shared_ptr<TolvexUser> create();

/// Clears every field but the push token.
  void clearUserProfile();
/// Sets the provider's access token.
  void updateToken(tolvex::OptString token);
  /// Takes the identity fields from a profile answer; nothing when absent.
  void updateMyProfile(const tolvex::JSON* profile);
  /// A new record with the fields a snapshot keeps.
  [[nodiscard]] std::shared_ptr<TolvexUser> copy() const;
  /// The record's one external form: pretty-printed JSON, tokens included.
  [[nodiscard]] std::string toJSONString() const;
  /// toJSONString with the token values masked, for log lines.
  [[nodiscard]] std::string toMaskedJSONString() const;
  /// Names the record in log lines.
  [[nodiscard]] std::string description() const;

  TOLVEX_TEXT_FIELD(uid, setUid)
  TOLVEX_TEXT_FIELD(platformUID, setPlatformUID)
  TOLVEX_TEXT_FIELD(provider, setProvider)
  TOLVEX_TEXT_FIELD(gameID, setGameID)
  TOLVEX_TEXT_FIELD(email, setEmail)
  TOLVEX_TEXT_FIELD(name, setName)
  TOLVEX_TEXT_FIELD(pictureURL, setPictureURL)
  TOLVEX_TEXT_FIELD(gender, setGender)
  TOLVEX_TEXT_FIELD(market, setMarket)
  TOLVEX_TEXT_FIELD(accessToken, setAccessToken)
  TOLVEX_TEXT_FIELD(refreshToken, setRefreshToken)
  TOLVEX_TEXT_FIELD(locale, setLocale)
  TOLVEX_TEXT_FIELD(pushToken, setPushToken)
  TOLVEX_TEXT_FIELD(gameToken, setGameToken)
  TOLVEX_TEXT_FIELD(cachedProvider, setCachedProvider)
  TOLVEX_TEXT_FIELD(cachedPlatformUID, setCachedPlatformUID)
  TOLVEX_TEXT_FIELD(facebookID, setFacebookID)
  TOLVEX_TEXT_FIELD(googlePlusID, setGooglePlusID)
  TOLVEX_TEXT_FIELD(facebookEmail, setFacebookEmail)
  TOLVEX_TEXT_FIELD(googlePlusEmail, setGooglePlusEmail)

 public:
/// Whether the account has a link history.
  [[nodiscard]] bool isLinked() const { return isLinked_; }
/// Sets whether the account has a link history.
  void setIsLinked(bool linked) { isLinked_ = linked; }
/// The platform type of the sign-in (-1: none).
  [[nodiscard]] std::int32_t platformType() const { return platformType_; }
/// Sets the platform type.
  void setPlatformType(std::int32_t type) { platformType_ = type; }
/// Whether the player agreed to night-time pushes.
  [[nodiscard]] bool isAgreedNightPush() const { return isAgreedNightPush_; }
/// Sets the night-time push consent.
  void setIsAgreedNightPush(bool agreed) { isAgreedNightPush_ = agreed; }

 private:
  /// The record's members; the four tokens masked for a log line.
  [[nodiscard]] tolvex::JSON toJSON(bool maskTokens) const;

  bool isLinked_ = false;
  std::int32_t platformType_ = -1;
  bool isAgreedNightPush_ = false;
};
