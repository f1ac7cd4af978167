#pragma once

/// @file
/// The SDK's shared types and codes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tolvex {

namespace platform {
class Screen;
}  // namespace platform

/// A text that may be absent; the SDK tells an absent text from an empty one.
using OptString = std::optional<std::string>;

/// A screen of the host: the game's root screen, or one the SDK presents.
using ScreenRef = std::shared_ptr<platform::Screen>;

/// A JSON value; member order is kept as received.
using JSON = nlohmann::ordered_json;

/// Service modes chosen by the game.
/// Alpha: its own endpoint, the log on.
inline constexpr std::int32_t kServiceModeAlpha = -1;
/// Beta: the service endpoint.
inline constexpr std::int32_t kServiceModeBeta = 0;
/// Real: the service endpoint, the log off.
inline constexpr std::int32_t kServiceModeReal = 1;

/// Platform types of a sign-in.
/// Nobody signed in.
inline constexpr std::int32_t kPlatformNone = -1;
/// Facebook (provider code "3").
inline constexpr std::int32_t kPlatformFacebook = 0;
/// Google (provider code "5").
inline constexpr std::int32_t kPlatformGooglePlus = 1;
/// A guest account keyed by the device (provider code "1").
inline constexpr std::int32_t kPlatformGuest = 1000;
/// Game Center (no provider code).
inline constexpr std::int32_t kPlatformGameCenter = 1002;
/// Passed to Login: asks for an automatic login with the cached platform type.
inline constexpr std::int32_t kLoginAutomatic = 10000;

/// Login failure codes.
/// didFailedLogin: no network.
inline constexpr std::int32_t kLoginErrorNoNetwork = -1000;
/// didFailedLogin: no answer, or the provider failed.
inline constexpr std::int32_t kLoginErrorNoAnswer = -1002;

/// Billing result codes.
/// didFinishedBilling: the service accepted the receipt.
inline constexpr std::int32_t kBillingSucceeded = 0;
/// didFinishedBilling: a purchase restored.
inline constexpr std::int32_t kBillingSucceededRestore = 1;
/// didFinishedBilling: the purchase failed.
inline constexpr std::int32_t kBillingFailed = -1;
/// didFinishedBilling: the player cancelled.
inline constexpr std::int32_t kBillingCanceled = -2;

/// The text, or the empty text when absent.
inline const std::string& textOrEmpty(const OptString& text) {
  static const std::string empty;
  return text ? *text : empty;
}

/// Whether the text is absent or empty.
inline bool isEmpty(const OptString& text) { return !text || text->empty(); }

}  // namespace tolvex

/// Accessor pair for one text field of a record.
#define TOLVEX_TEXT_FIELD(name, setter)                          \
 public:                                                         \
  [[nodiscard]] const tolvex::OptString& name() const { return name##_; } \
  void setter(tolvex::OptString value) { name##_ = std::move(value); }    \
                                                                 \
 private:                                                        \
  tolvex::OptString name##_;
