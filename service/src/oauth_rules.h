#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::sandbox {

// A native app's loopback redirect (RFC 8252 section 7.3): plain http to
// 127.0.0.1, [::1] or localhost with an explicit port, no user info, no fragment.
bool isLoopbackRedirectUri(std::string_view uri);

// 43 to 128 characters of [A-Za-z0-9-._~], the shape of both a PKCE code
// verifier and an S256 challenge (RFC 7636 section 4.1).
bool isPkceValue(std::string_view value);

bool pkceVerifierMatches(std::string_view verifier, std::string_view s256Challenge);

// The tokens of a scope (RFC 6749 section 3.3): printable ASCII other than '"'
// and '\', one space between tokens. None for an empty or malformed scope.
std::optional<std::vector<std::string>> scopeTokens(std::string_view scope);

// Whether every token of the well-formed `requested` scope is one of `granted`.
bool scopeWithin(std::string_view requested, std::string_view granted);

struct ClientCredentials {
  std::string id;
  std::string secret;
};

// The credentials of an "Authorization: Basic ..." value (RFC 7617), each
// half form-urlencoded before Base64 (RFC 6749 section 2.3.1). None when the
// value is not Basic or not well-formed.
std::optional<ClientCredentials> basicCredentials(std::string_view authorization);

// Whether an Authorization value uses `scheme` (compared in any case).
bool usesAuthScheme(std::string_view authorization, std::string_view scheme);

// The token of an "Authorization: Bearer ..." value (RFC 6750 section 2.1);
// none when the value is not Bearer or the token is not well-formed.
std::optional<std::string> bearerToken(std::string_view authorization);

// Whether a Content-Type names application/x-www-form-urlencoded, whatever its parameters.
bool isFormMediaType(std::string_view contentType);

}  // namespace tolvex::sandbox
