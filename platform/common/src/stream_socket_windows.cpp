/*
 * The Winsock form of the non-blocking, loopback-listening TCP socket. The SOCKET is stored as an
 * intptr_t that one StreamSocket owns, and reset closes it. listenOnLoopback starts Winsock before
 * its first socket call; accept then yields connections that are already non-blocking. Errors come
 * from WSAGetLastError instead of errno, and a call that would have to wait gives kWouldBlock.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <utility>


#include "tolvex/common/stream_socket.h"
#include "tolvex/common/windows_text.h"
#include "tolvex/common/winsock.h"

namespace tolvex::common {
namespace {

SOCKET socketOf(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

// The marker for no socket. SOCKET is unsigned, so handles are compared with this value and not
// tested for being negative.
constexpr std::intptr_t kNone = static_cast<std::intptr_t>(INVALID_SOCKET);

bool makeNonBlocking(SOCKET socket) {
  u_long on = 1;
  return ioctlsocket(socket, FIONBIO, &on) == 0;
}

// Must follow the socket call directly, as another Winsock call may replace the last error. A
// count of zero is passed on; from recv it means the peer has finished sending.
std::ptrdiff_t outcome(int count) {
  if (count >= 0) return count;
  return WSAGetLastError() == WSAEWOULDBLOCK ? StreamSocket::kWouldBlock : StreamSocket::kFailed;
}

}  // namespace

StreamSocket::StreamSocket(StreamSocket&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

StreamSocket& StreamSocket::operator=(StreamSocket&& other) noexcept {
  // Without this test, moving a socket onto itself would close it.
  if (this != &other) {
    reset();
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

StreamSocket::~StreamSocket() { reset(); }

StreamSocket StreamSocket::listenOnLoopback(std::string* error) {
  if (!ensureWinsock()) {
    if (error) *error = "Winsock did not start";
    return {};
  }
  // Not inherited by programs this one starts.
  StreamSocket listening(static_cast<std::intptr_t>(
      WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT)));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which localPort reads back.
  address.sin_port = 0;
  // No other program may take over the port while it is ours.
  BOOL exclusive = TRUE;
  // The order matters: exclusive use has to be set before bind to take effect. The chain stops at
  // the first failure, so the last error read below belongs to that step.
  if (!listening.valid() ||
      setsockopt(socketOf(listening.handle_), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive) != 0 ||
      bind(socketOf(listening.handle_), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(socketOf(listening.handle_), 16) != 0 || !makeNonBlocking(socketOf(listening.handle_))) {
    // Read while the listening socket is still open, since closing it on return could replace the
    // error.
    if (error) *error = systemMessage(static_cast<unsigned long>(WSAGetLastError()));
    return {};
  }
  return listening;
}

std::uint16_t StreamSocket::localPort() const {
  sockaddr_in address{};
  int length = sizeof address;
  if (getsockname(socketOf(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

StreamSocket StreamSocket::accept() const {
  for (;;) {
    // Owned from the start, so each way out of this pass that does not return the connection
    // closes it.
    StreamSocket connection(static_cast<std::intptr_t>(::accept(socketOf(handle_), nullptr, nullptr)));
    // A connection the peer reset before it was taken is skipped.
    if (!connection.valid()) {
      if (WSAGetLastError() == WSAECONNRESET) continue;
      // Also the normal result when no connection is waiting, so an invalid socket need not mean
      // that the listener failed.
      return {};
    }
    // It takes the listening socket's event selection with it; the run loop
    // sets its own when it watches it.
    if (!makeNonBlocking(socketOf(connection.handle_))) continue;
    return connection;
  }
}

std::ptrdiff_t StreamSocket::receive(char* buffer, std::size_t size) const {
  // Winsock takes the length as an int, so a larger buffer is filled only up to INT_MAX bytes in
  // one call.
  return outcome(recv(socketOf(handle_), buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0));
}

// The count returned can be below size, both because of the INT_MAX cap and because a non-blocking
// socket may take only part; the caller sends the rest.
std::ptrdiff_t StreamSocket::send(const char* bytes, std::size_t size) const {
  return outcome(::send(socketOf(handle_), bytes, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0));
}

// Closes only the sending half; receive still works until the peer is done.
void StreamSocket::shutdownWrite() const { shutdown(socketOf(handle_), SD_SEND); }

bool StreamSocket::valid() const { return handle_ != kNone; }

int StreamSocket::watchable() const { return static_cast<int>(handle_); }

void StreamSocket::reset() {
  if (handle_ != kNone) closesocket(socketOf(handle_));
  // Marked empty so that a later reset, such as the destructor's, does not close a handle number
  // that may have been given out again.
  handle_ = kNone;
}

}  // namespace tolvex::common
