/*
 * Wraps a non-blocking TCP socket whose descriptor is owned by one StreamSocket at a time and
 * closed by reset. listenOnLoopback opens a listener, localPort tells its port, and accept hands
 * out connections for receive and send. Calls that would have to wait report kWouldBlock, so the
 * caller can watch the descriptor and try again.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>


#include "tolvex/common/stream_socket.h"

namespace tolvex::common {
namespace {

int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

// Must be called straight after the system call, while errno is still its own. Zero is passed on;
// from recv it means the peer has finished sending. An interrupted call counts as one to repeat.
std::ptrdiff_t outcome(ssize_t count) {
  if (count >= 0) return count;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? StreamSocket::kWouldBlock : StreamSocket::kFailed;
}

}  // namespace

StreamSocket::StreamSocket(StreamSocket&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

StreamSocket& StreamSocket::operator=(StreamSocket&& other) noexcept {
  // Without this test, moving a socket onto itself would close it.
  if (this != &other) {
    reset();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

StreamSocket::~StreamSocket() { reset(); }

StreamSocket StreamSocket::listenOnLoopback(std::string* error) {
  StreamSocket listening(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which localPort reads back.
  address.sin_port = 0;
  if (!listening.valid() || ::bind(fdOf(listening.handle_), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fdOf(listening.handle_), 16) != 0) {
    // Read here, before the destructor of the listening socket calls close, which could change
    // errno.
    if (error) *error = std::system_category().message(errno);
    return {};
  }
  return listening;
}

std::uint16_t StreamSocket::localPort() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fdOf(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

StreamSocket StreamSocket::accept() const {
  for (;;) {
    // On Linux an accepted socket does not take over the listener's non-blocking flag, so both
    // flags are given again.
    const int connection = ::accept4(fdOf(handle_), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // A connection the peer reset before it was taken is skipped.
    if (connection < 0 && (errno == EINTR || errno == ECONNABORTED)) continue;
    // With no connection waiting this is -1, which makes an invalid socket.
    return StreamSocket(connection);
  }
}

std::ptrdiff_t StreamSocket::receive(char* buffer, std::size_t size) const {
  return outcome(::recv(fdOf(handle_), buffer, size, 0));
}

std::ptrdiff_t StreamSocket::send(const char* bytes, std::size_t size) const {
  // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which ends the
  // process by default.
  return outcome(::send(fdOf(handle_), bytes, size, MSG_NOSIGNAL));
}

// Closes only the sending half; receive still works until the peer is done.
void StreamSocket::shutdownWrite() const { ::shutdown(fdOf(handle_), SHUT_WR); }

bool StreamSocket::valid() const { return handle_ >= 0; }

int StreamSocket::watchable() const { return fdOf(handle_); }

void StreamSocket::reset() {
  if (handle_ >= 0) ::close(fdOf(handle_));
  handle_ = -1;
}

}  // namespace tolvex::common
