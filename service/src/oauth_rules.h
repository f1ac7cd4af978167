#pragma once

#include <string_view>

namespace tolvex::sandbox {

// A native app's loopback redirect (RFC 8252 section 7.3): plain http to
// 127.0.0.1, [::1] or localhost with an explicit port, no user info, no fragment.
bool isLoopbackRedirectUri(std::string_view uri);

// 43 to 128 characters of [A-Za-z0-9-._~], the shape of both a PKCE code
// verifier and an S256 challenge (RFC 7636 section 4.1).
bool isPkceValue(std::string_view value);

bool pkceVerifierMatches(std::string_view verifier, std::string_view s256Challenge);

}  // namespace tolvex::sandbox
