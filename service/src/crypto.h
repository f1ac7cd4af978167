#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvex::sandbox {

// Hex of `byteCount` bytes from OpenSSL's CSPRNG; throws if the generator fails.
std::string randomHex(std::size_t byteCount, bool upperCase = false);

// Lower-case hex SHA-256, used so that no token is stored in clear.
std::string sha256Hex(std::string_view data);

// Lower-case hex of the first `byteCount` bytes (at most 32) of HMAC-SHA-256.
std::string hmacSha256Hex(std::string_view key, std::string_view data, std::size_t byteCount);

// BASE64URL(SHA-256(verifier)) without padding (RFC 7636 S256).
std::string pkceS256Challenge(std::string_view verifier);

// Whether two secrets are equal, in a time that tells nothing of where they
// differ or how long either is (their digests are compared).
bool sameSecret(std::string_view given, std::string_view expected);

}  // namespace tolvex::sandbox
