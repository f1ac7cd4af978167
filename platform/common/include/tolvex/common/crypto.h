#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The few cryptographic primitives the hosts need, from the system's library:
// OpenSSL's libcrypto (crypto_openssl.cpp), Windows' CNG (crypto_windows.cpp).
namespace tolvex::common {

using Sha256Digest = std::array<unsigned char, 32>;

// Fills `into` from the cryptographically secure generator; false when it fails.
[[nodiscard]] bool randomBytes(std::span<unsigned char> into);
// None only when the library fails.
[[nodiscard]] std::optional<Sha256Digest> sha256(std::string_view data);
[[nodiscard]] std::optional<Sha256Digest> hmacSha256(std::string_view key, std::string_view data);
// Compares in time independent of where the texts differ.
[[nodiscard]] bool constantTimeEquals(std::string_view a, std::string_view b);
// Overwrites secret bytes in a way the compiler keeps.
void cleanse(std::span<unsigned char> bytes);

// Lower-case hexadecimal.
std::string hexText(std::span<const unsigned char> bytes);

}  // namespace tolvex::common
