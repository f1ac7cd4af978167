/*
 * Takes an http or https address apart, left to right, into a lower-cased scheme and host and a
 * port, and stops at the first broken rule with the reason for it. parseWebAddress does all the
 * parsing with the help of small character tests; the yes-or-no questions and the origin
 * comparison draw on its result, so they accept what it accepts (isWebViewAddress adds two about:
 * addresses). Path, query and fragment get only the check for spaces and control characters.
 * Nothing is shared between calls.
 */
#include "tolvex/platform/web_address.h"

#include <algorithm>
#include <charconv>

namespace tolvex::platform {
namespace {

constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;
constexpr int kHighestPort = 65535;

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isAlpha(c) || isDigit(c); }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerCased(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower);
  return lowered;
}

bool isUnreserved(char c) { return isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelimiter(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// RFC 3986 userinfo: unreserved, sub-delimiters, ":" and "%XX".
bool isUserInfo(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '%') {
      // Both digits must exist before they are read: in "a%4" the "%" is at 1, and 1 + 2 reaches
      // the size 3, so it is refused.
      if (at + 2 >= text.size() || !isHexDigit(text[at + 1]) || !isHexDigit(text[at + 2])) return false;
      at += 2;
    } else if (!isUnreserved(c) && !isSubDelimiter(c) && c != ':') {
      return false;
    }
  }
  return true;
}

// A name or an IPv4 address in the strict form: no "%", no sub-delimiters,
// nothing a browser might decode into another host.
bool isHostName(std::string_view host) {
  // all_of holds for an empty text, so any_of is what refuses it, along with "." and "--". Bytes
  // above 0x7F are not unreserved, so an international name passes only in its ASCII form.
  return std::all_of(host.begin(), host.end(), isUnreserved) && std::any_of(host.begin(), host.end(), isAlnum);
}

// "[...]" of hexadecimal digits, ":" and "." (an embedded IPv4 address); no zone.
bool isIPv6Literal(std::string_view host) {
  if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
  const std::string_view inside = host.substr(1, host.size() - 2);
  return inside.find(':') != std::string_view::npos &&
         std::all_of(inside.begin(), inside.end(), [](char c) { return isHexDigit(c) || c == ':' || c == '.'; });
}

std::optional<int> portNumber(std::string_view digits) {
  // Five digits at most keep the value within 99999, so from_chars cannot overflow an int and its
  // result needs no check. "00080" gives 80, while "000080" is refused for its length.
  if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), isDigit)) return std::nullopt;
  int port = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (port > kHighestPort) return std::nullopt;
  return port;
}

std::optional<WebAddress> refuse(WebAddressProblem why, WebAddressProblem* problem) {
  if (problem) *problem = why;
  return std::nullopt;
}

}  // namespace

std::string WebAddress::origin() const { return scheme + "://" + host + ":" + std::to_string(port); }

std::optional<WebAddress> parseWebAddress(std::string_view text, WebAddressProblem* problem) {
  if (problem) *problem = WebAddressProblem::none;
  if (text.empty()) return refuse(WebAddressProblem::empty, problem);
  // No trimming: " http://x" is not an address, and a browser might read the rest differently.
  if (std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a byte from 0x80 up would compare as negative and count as a
        // control character; the cast lets UTF-8 in a path through.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
      })) {
    return refuse(WebAddressProblem::badCharacter, problem);
  }

  const std::size_t colon = text.find(':');
  const std::string_view schemeText = text.substr(0, colon);
  if (colon == std::string_view::npos || schemeText.empty() || !isAlpha(schemeText.front()) ||
      !std::all_of(schemeText.begin(), schemeText.end(),
                   [](char c) { return isAlnum(c) || c == '+' || c == '-' || c == '.'; })) {
    return refuse(WebAddressProblem::noScheme, problem);
  }
  WebAddress address;
  address.scheme = lowerCased(schemeText);
  // A host and port without a scheme end here: "localhost:8080" reads as the scheme "localhost".
  if (address.scheme != "http" && address.scheme != "https") return refuse(WebAddressProblem::notWebScheme, problem);
  if (text.substr(colon + 1, 2) != "//") return refuse(WebAddressProblem::noAuthority, problem);

  const std::size_t authorityStart = colon + 3;
  const std::size_t authorityEnd = std::min(text.find_first_of("/?#", authorityStart), text.size());
  std::string_view hostPort = text.substr(authorityStart, authorityEnd - authorityStart);
  if (const std::size_t at = hostPort.find('@'); at != std::string_view::npos) {
    // One "@" only: with two, browsers disagree about where the host starts.
    if (!isUserInfo(hostPort.substr(0, at)) || hostPort.find('@', at + 1) != std::string_view::npos) {
      return refuse(WebAddressProblem::badUserInfo, problem);
    }
    hostPort.remove_prefix(at + 1);
  }

  std::string_view host = hostPort;
  std::optional<std::string_view> portText;
  if (!hostPort.empty() && hostPort.front() == '[') {
    const std::size_t close = hostPort.find(']');
    // Without a "]" the whole text becomes the host, which isIPv6Literal then refuses for its last
    // character.
    host = hostPort.substr(0, close == std::string_view::npos ? hostPort.size() : close + 1);
    if (host.size() < hostPort.size()) {
      if (hostPort[host.size()] != ':') return refuse(WebAddressProblem::badHost, problem);
      portText = hostPort.substr(host.size() + 1);
    }
    if (!isIPv6Literal(host)) return refuse(WebAddressProblem::badHost, problem);
  } else {
    // An IPv6 address without brackets is split at its first colon: "fe80::1" leaves ":1" as the
    // port, which portNumber refuses.
    if (const std::size_t portColon = hostPort.find(':'); portColon != std::string_view::npos) {
      host = hostPort.substr(0, portColon);
      portText = hostPort.substr(portColon + 1);
    }
    if (host.empty()) return refuse(WebAddressProblem::noHost, problem);
    if (!isHostName(host)) return refuse(WebAddressProblem::badHost, problem);
  }
  address.host = lowerCased(host);

  address.port = address.scheme == "https" ? kHttpsPort : kHttpPort;
  // "host:" with nothing after the colon is the default port.
  if (portText && !portText->empty()) {
    const auto port = portNumber(*portText);
    if (!port) return refuse(WebAddressProblem::badPort, problem);
    address.port = *port;
  }
  return address;
}

bool isWebAddress(std::string_view text) { return parseWebAddress(text).has_value(); }

const char* describeProblem(WebAddressProblem problem) {
  switch (problem) {
    case WebAddressProblem::none:
      return "it is a web address";
    case WebAddressProblem::empty:
      return "it is empty";
    case WebAddressProblem::badCharacter:
      return "it holds a space or a control character";
    case WebAddressProblem::noScheme:
      return "it does not start with a scheme";
    case WebAddressProblem::notWebScheme:
      return "its scheme is not http or https";
    case WebAddressProblem::noAuthority:
      return "no \"//\" and host follow its scheme";
    case WebAddressProblem::badUserInfo:
      return "its user part is malformed";
    case WebAddressProblem::noHost:
      return "it names no host";
    case WebAddressProblem::badHost:
      return "its host is malformed";
    case WebAddressProblem::badPort:
      return "its port is not a number from 0 to 65535";
  }
  return "it is not a web address";
}

bool isWebViewAddress(std::string_view text) {
  return text == "about:blank" || text == "about:srcdoc" || isWebAddress(text);
}

// An address that does not parse shares an origin with nothing, itself included: "about:blank"
// twice gives false.
bool sameOrigin(std::string_view first, std::string_view second) {
  const auto one = parseWebAddress(first);
  const auto other = parseWebAddress(second);
  return one && other && one->origin() == other->origin();
}

}  // namespace tolvex::platform
