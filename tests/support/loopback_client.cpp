/*
 * Plays a simple HTTP client over blocking loopback sockets, with a few small wrappers hiding the
 * differences between Winsock and BSD sockets. A request opens a connection, sends its text, reads
 * until the peer closes or falls silent, and cuts status and body out of what came. The connection
 * owns its socket from constructor to destructor.
 */
#include "loopback_client.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <stdexcept>
#include <string_view>

namespace tolvex::testing {
namespace {

#ifdef _WIN32
using Native = SOCKET;
const Native kNone = INVALID_SOCKET;
void closeNative(Native socket) { closesocket(socket); }
void setReceiveTimeout(Native socket, int seconds) {
  // Winsock takes this timeout as a DWORD of milliseconds, so 10 seconds become 10000, while the
  // BSD variant below takes a timeval.
  const DWORD ms = static_cast<DWORD>(seconds) * 1000U;
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}
#else
using Native = int;
const Native kNone = -1;
void closeNative(Native socket) { ::close(socket); }
void setReceiveTimeout(Native socket, int seconds) {
  timeval timeout{seconds, 0};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}
#endif

// The header stores the socket as an integer wide enough for either system's handle, which keeps
// the socket headers out of it; this turns it back.
Native nativeOf(std::intptr_t socket) { return static_cast<Native>(socket); }

}  // namespace

#ifdef _WIN32
bool startWinsock() {
  // The static is initialised once even with several threads calling, and later calls get the
  // remembered result, a failure included.
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}
#endif

LoopbackConnection::LoopbackConnection(std::uint16_t port) {
#ifdef _WIN32
  if (!startWinsock()) throw std::runtime_error("Winsock did not start");
#endif
  const Native connection = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connection == kNone || ::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // A throwing constructor gets no destructor call, so the socket must be closed here.
    if (connection != kNone) closeNative(connection);
    throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
  }
  socket_ = static_cast<std::intptr_t>(connection);
}

LoopbackConnection::~LoopbackConnection() { closeNative(nativeOf(socket_)); }

bool LoopbackConnection::send(const std::string& bytes) const {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // A send may take only part of the bytes; the next one continues after them.
    const auto count = ::send(nativeOf(socket_), bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (count <= 0) return false;
    sent += static_cast<std::size_t>(count);
  }
  return true;
}

// The timeout applies to each recv, not to the whole: with 10 seconds, a peer sending a byte every
// 9 keeps this going. Close, timeout and error all end it alike, with what has arrived so far.
std::string LoopbackConnection::receiveAll(int timeoutSeconds) const {
  setReceiveTimeout(nativeOf(socket_), timeoutSeconds);
  std::string received;
  char buffer[4096];
  for (;;) {
    const auto count = ::recv(nativeOf(socket_), buffer, sizeof buffer, 0);
    if (count <= 0) return received;
    received.append(buffer, static_cast<std::size_t>(count));
  }
}

HttpReply loopbackRequest(std::uint16_t port, const std::string& method, const std::string& target,
                          std::size_t padding) {
  HttpReply reply;
  try {
    const LoopbackConnection connection(port);
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (padding > 0) request += "X-Padding: " + std::string(padding, 'p') + "\r\n";
    // The request never has a body, and a POST says so, or a server might wait for one or refuse
    // it.
    if (method == "POST") request += "Content-Length: 0\r\n";
    request += "Connection: close\r\n\r\n";
    // The peer may answer and close before it has read all of a long request.
    connection.send(request);
    const std::string answer = connection.receiveAll(10);
    // In "HTTP/1.1 200 OK" the status digits are characters 9 to 11, so a shorter answer has no
    // whole status and leaves it at 0.
    if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return reply;
    reply.status = std::stoi(answer.substr(9, 3));
    const auto headEnd = answer.find("\r\n\r\n");
    // An answer cut off within its head keeps its status but has an empty body.
    if (headEnd != std::string::npos) reply.body = answer.substr(headEnd + 4);
  } catch (const std::runtime_error&) {
    // Nothing listens: no answer.
  }
  return reply;
}

std::pair<std::uint16_t, std::string> loopbackAddress(const std::string& url) {
  constexpr std::string_view kOrigin = "http://127.0.0.1:";
  const std::size_t pathStart = url.find('/', kOrigin.size());
  if (url.rfind(kOrigin, 0) != 0 || pathStart == std::string::npos) {
    throw std::invalid_argument("not an http address on 127.0.0.1: " + url);
  }
  const int port = std::stoi(url.substr(kOrigin.size(), pathStart - kOrigin.size()));
  return {static_cast<std::uint16_t>(port), url.substr(pathStart)};
}

}  // namespace tolvex::testing
