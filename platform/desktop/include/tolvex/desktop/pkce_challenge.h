#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvex::desktop {

// A PKCE pair (RFC 7636, method S256): the verifier stays with the client and
// goes only to the token endpoint; the challenge goes into the browser's URL.
struct PkceChallenge {
  std::string verifier;
  std::string challenge;

  // A fresh verifier of 43 characters (32 bytes from the system's CSPRNG);
  // none when the generator fails.
  static std::optional<PkceChallenge> generate();
  // BASE64URL(SHA256(ASCII(verifier))) without padding; none when hashing fails.
  static std::optional<std::string> s256(std::string_view verifier);
};

// `bytes` random bytes from the CSPRNG as unpadded base64url text, for the
// `state` parameter; none when the generator fails.
std::optional<std::string> randomUrlSafeToken(std::size_t bytes);

// Compares in time independent of where the texts differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace tolvex::desktop
