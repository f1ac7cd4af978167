#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolvex {

// The fixed text that stands for a credential in a log line.
inline constexpr std::string_view kSecretMask = "********";

// Members of a request body that carry credentials.
// Names of members whose values are credentials.
using SecretNames = std::span<const std::string_view>;

inline constexpr std::array<std::string_view, 3> kSecretParameters = {"pLinkToken", "pPushKey", "pReceipt"};
// Members of the user record's JSON text that carry credentials.
inline constexpr std::array<std::string_view, 4> kSecretUserMembers = {"accessToken", "refreshToken", "gameToken",
                                                                    "pushToken"};
// Members of a login answer that carry credentials.
inline constexpr std::array<std::string_view, 1> kSecretAnswerMembers = {"linktoken"};

// The mask for a credential; an empty value has nothing to hide.
std::string maskSecret(std::string_view value);

// A copy of the JSON value with the named members masked at any depth.
nlohmann::ordered_json maskMembers(const nlohmann::ordered_json& value, SecretNames names);

// The text with the values of the named members masked wherever they appear
// as "name" : value, at any depth, JSON or not; the rest is kept as written.
std::string maskJSONText(std::string_view text, SecretNames names);

// A URL with the value of the named query parameter masked.
std::string maskQueryParameter(const std::string& url, std::string_view name);

}  // namespace tolvex
