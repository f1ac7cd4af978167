/*
 * Decides by plain text tests, keeping no state between calls, whether a redirect address names a
 * loopback host with a port and whether a PKCE verifier hashes to a given challenge.
 */
#include "oauth_rules.h"

#include "crypto.h"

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

}  // namespace tolvex::sandbox
