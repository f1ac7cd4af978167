/*
 * Finds out whether the system has a route to a host, and from which local IPv4 address, without
 * sending anything to that host. probeRoute splits the text into host and port, resolves the name
 * and connects a UDP socket to each address in turn until one has a route. No result means no
 * route or a failed lookup; an empty string means a route whose local address is not IPv4 or could
 * not be read. The name lookup can block the calling thread.
 */
#include "tolvex/common/route_probe.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include "tolvex/common/winsock.h"
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <memory>

namespace tolvex::common {
namespace {

constexpr const char* kDefaultPort = "443";

#ifdef _WIN32
using NativeSocket = SOCKET;
constexpr NativeSocket kNoSocket = INVALID_SOCKET;
void closeSocket(NativeSocket socket) { closesocket(socket); }
NativeSocket udpSocket(int family) { return ::socket(family, SOCK_DGRAM, 0); }
#else
using NativeSocket = int;
constexpr NativeSocket kNoSocket = -1;
void closeSocket(NativeSocket socket) { ::close(socket); }
// Close-on-exec keeps the socket out of programs started by another thread meanwhile.
NativeSocket udpSocket(int family) { return ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0); }
#endif

struct HostPort {
  std::string host;
  std::string port;
};

// "[::1]:8080" gives "::1" and "8080", and "host:80" gives "host" and "80". Text with several
// colons and no brackets is taken whole as an IPv6 address, and so is text with an unclosed
// bracket. A missing or empty port becomes kDefaultPort.
HostPort splitHostPort(const std::string& text) {
  HostPort split{text, {}};
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    if (close != std::string::npos) {
      split.host = text.substr(1, close - 1);
      if (text.compare(close + 1, 1, ":") == 0) {
        split.port = text.substr(close + 2);
      }
    }
  } else if (std::count(text.begin(), text.end(), ':') == 1) {
    const auto colon = text.find(':');
    split.host = text.substr(0, colon);
    split.port = text.substr(colon + 1);
  }
  if (split.port.empty()) {
    split.port = kDefaultPort;
  }
  return split;
}

struct FreeAddrinfo {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// The local IPv4 address the system picked for the route, empty for IPv6.
std::string localIpv4(NativeSocket socket) {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  char text[INET_ADDRSTRLEN] = {};
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.ss_family != AF_INET ||
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&local)->sin_addr, text, sizeof text) == nullptr) {
    return {};
  }
  return text;
}

}  // namespace

std::optional<std::string> probeRoute(const std::string& host) {
#ifdef _WIN32
  // On Windows, name lookup and sockets fail until Winsock has been started.
  if (!ensureWinsock()) return std::nullopt;
#endif
  const HostPort target = splitHostPort(host);
  if (target.host.empty()) {
    return std::nullopt;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  // The port must be digits: a service name such as "https" makes the lookup fail.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* raw = nullptr;
  if (getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &raw) != 0) {
    return std::nullopt;
  }
  const std::unique_ptr<addrinfo, FreeAddrinfo> addresses(raw);
  for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next) {
    const NativeSocket socket = udpSocket(address->ai_family);
    if (socket == kNoSocket) continue;
    // A UDP connect only picks a route; no packet leaves.
    const bool routed = ::connect(socket, address->ai_addr, static_cast<socklen_t>(address->ai_addrlen)) == 0;
    std::string local = routed ? localIpv4(socket) : std::string();
    // Closed only after localIpv4 has read the address from it, and before either way out of this
    // pass.
    closeSocket(socket);
    if (routed) return local;
  }
  return std::nullopt;
}

}  // namespace tolvex::common
