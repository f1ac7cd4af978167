#include "oauth_rules.h"

#include "crypto.h"
#include "http_text.h"
#include "url_encoded.h"

#include "tolvex/platform/base64.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace tolvex::sandbox {
namespace {

bool isValidPort(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return false;
  unsigned port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // Requiring the whole text to be consumed refuses "80x"; "65536" passes the length test but
  // fails the range.
  return error == std::errc() && end == digits.data() + digits.size() && port >= 1 &&
         port <= 65535;
}

// What follows "SCHEME " in an Authorization value, or none for another scheme.
std::optional<std::string_view> authParameters(std::string_view authorization,
                                               std::string_view scheme) {
  authorization = trimmed(authorization);
  const std::size_t space = authorization.find(' ');
  if (space == std::string_view::npos) {
    if (!equalsIgnoringCase(authorization, scheme)) return std::nullopt;
    return std::string_view();
  }
  if (!equalsIgnoringCase(authorization.substr(0, space), scheme)) return std::nullopt;
  return trimmed(authorization.substr(space + 1));
}

// RFC 7235 token68.
bool isToken68(std::string_view text) {
  const std::size_t end = text.find_last_not_of('=') + 1;
  if (end == 0) return false;
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end),
                     [](unsigned char c) {
                       return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
                              c == '+' || c == '/';
                     });
}

}  // namespace

bool isLoopbackRedirectUri(std::string_view uri) {
  constexpr std::string_view kScheme = "http://";
  if (!uri.starts_with(kScheme)) return false;
  const bool hasBadCharacter = std::any_of(uri.begin(), uri.end(), [](unsigned char c) {
    return c <= 0x20 || c >= 0x7F || c == '#' || c == '\\';
  });
  if (hasBadCharacter) return false;

  const std::string_view rest = uri.substr(kScheme.size());
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
  static constexpr std::array<std::string_view, 3> kHosts = {"127.0.0.1:", "[::1]:",
                                                             "localhost:"};
  // The colon in each prefix makes the port mandatory and keeps "localhost.example:80" from
  // matching. User info fails too, as "80@host" is not a port.
  return std::any_of(kHosts.begin(), kHosts.end(), [&](std::string_view hostAndColon) {
    return authority.starts_with(hostAndColon) &&
           isValidPort(authority.substr(hostAndColon.size()));
  });
}

bool isPkceValue(std::string_view value) {
  if (value.size() < 43 || value.size() > 128) return false;
  return std::all_of(value.begin(), value.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
  });
}

bool pkceVerifierMatches(std::string_view verifier, std::string_view s256Challenge) {
  // A verifier of the wrong shape is refused without being hashed.
  return isPkceValue(verifier) && pkceS256Challenge(verifier) == s256Challenge;
}

std::optional<std::vector<std::string>> scopeTokens(std::string_view scope) {
  std::vector<std::string> tokens;
  while (true) {
    const std::size_t space = scope.find(' ');
    const std::string_view token = scope.substr(0, space);
    const bool wellFormed = !token.empty() && std::all_of(token.begin(), token.end(), [](char c) {
      return c >= 0x21 && c <= 0x7E && c != '"' && c != '\\';
    });
    if (!wellFormed) return std::nullopt;
    tokens.emplace_back(token);
    if (space == std::string_view::npos) return tokens;
    scope.remove_prefix(space + 1);
  }
}

bool scopeWithin(std::string_view requested, std::string_view granted) {
  const auto wanted = scopeTokens(requested);
  const auto held = scopeTokens(granted);
  return wanted && held && std::all_of(wanted->begin(), wanted->end(), [&](const std::string& token) {
           return std::find(held->begin(), held->end(), token) != held->end();
         });
}

std::optional<ClientCredentials> basicCredentials(std::string_view authorization) {
  const auto encoded = authParameters(authorization, "Basic");
  if (!encoded || !isToken68(*encoded)) return std::nullopt;
  const auto bytes = platform::base64Decode(*encoded);
  if (!bytes) return std::nullopt;
  const std::string_view pair(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const std::size_t colon = pair.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return ClientCredentials{decodeUrlEncoded(pair.substr(0, colon)),
                           decodeUrlEncoded(pair.substr(colon + 1))};
}

bool usesAuthScheme(std::string_view authorization, std::string_view scheme) {
  return authParameters(authorization, scheme).has_value();
}

std::optional<std::string> bearerToken(std::string_view authorization) {
  const auto token = authParameters(authorization, "Bearer");
  if (!token || !isToken68(*token)) return std::nullopt;
  return std::string(*token);
}

bool isFormMediaType(std::string_view contentType) {
  return equalsIgnoringCase(trimmed(contentType.substr(0, contentType.find(';'))),
                            "application/x-www-form-urlencoded");
}

}  // namespace tolvex::sandbox
