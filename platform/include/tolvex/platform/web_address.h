#pragma once

#include <optional>
#include <string>
#include <string_view>

// What counts as a web address. The SDK (its links, its pages' commands, its
// web views) and every host (the URL openers, the web views) decide it with
// this one parser, so that no two places disagree about an address a page or
// a push hands them. The header sits with the interfaces because the SDK sees
// only those; the code is a library of its own (platform/web) with no system
// call in it, linked by the SDK and by every host alike.
namespace tolvex::platform {

// Why a text is not a web address.
enum class WebAddressProblem {
  none,
  empty,
  badCharacter,  // a space or a control character anywhere
  noScheme,
  notWebScheme,  // a scheme other than http and https
  noAuthority,   // no "//" after the scheme
  badUserInfo,
  noHost,
  badHost,
  badPort,
};

struct WebAddress {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case; an IPv6 literal keeps its brackets
  int port = 0;        // the one written, or the scheme's default

  // "scheme://host:port": two addresses of one origin have the same.
  [[nodiscard]] std::string origin() const;
};

// An absolute URL whose scheme is http or https, in any letter case, with a
// host: "http://" or "https://" somewhere in a text is not enough. The host
// and the user part are held to the strict form (letters, digits, "-", ".",
// "_", "~"; an IPv6 literal), so that no browser can read another host out of
// them. `problem`, when given, says why a text is refused.
std::optional<WebAddress> parseWebAddress(std::string_view text, WebAddressProblem* problem = nullptr);
bool isWebAddress(std::string_view text);

// Why a text is no web address, in a few words for a log line.
const char* describeProblem(WebAddressProblem problem);

// What an SDK web view may show: a web address, or a blank page
// ("about:blank", and "about:srcdoc" for a frame the page writes itself).
bool isWebViewAddress(std::string_view text);

// Whether both are web addresses of one origin (scheme, host and port).
bool sameOrigin(std::string_view first, std::string_view second);

}  // namespace tolvex::platform
