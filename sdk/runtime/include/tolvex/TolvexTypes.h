#pragma once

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
inline constexpr std::int32_t kServiceModeAlpha = -1;
inline constexpr std::int32_t kServiceModeBeta = 0;
inline constexpr std::int32_t kServiceModeReal = 1;

/// Platform types of a sign-in.
inline constexpr std::int32_t kPlatformNone = -1;
inline constexpr std::int32_t kPlatformFacebook = 0;
inline constexpr std::int32_t kPlatformGooglePlus = 1;
inline constexpr std::int32_t kPlatformGuest = 1000;
inline constexpr std::int32_t kPlatformGameCenter = 1002;
/// Passed to Login: asks for an automatic login with the cached platform type.
inline constexpr std::int32_t kLoginAutomatic = 10000;

/// Login failure codes.
inline constexpr std::int32_t kLoginErrorNoNetwork = -1000;
inline constexpr std::int32_t kLoginErrorNoAnswer = -1002;

/// Billing result codes.
inline constexpr std::int32_t kBillingSucceeded = 0;
inline constexpr std::int32_t kBillingSucceededRestore = 1;
inline constexpr std::int32_t kBillingFailed = -1;
inline constexpr std::int32_t kBillingCanceled = -2;

inline const std::string& textOrEmpty(const OptString& text) {
  static const std::string empty;
  return text ? *text : empty;
}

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
