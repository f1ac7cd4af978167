/*
 * Exchanges raw HTTP/1.1 bytes over one loopback connection and cuts the replies into status and
 * body. The socket is opened in the constructor and closed in the destructor. fill() appends
 * arriving bytes to received_, and readAnswers() takes whole answers off its front, so the start
 * of a later answer waits there for the next call. Once fill() meets a close or an error it sets
 * eof_ and reads no more.
 */
#include "raw_http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace tolvex::sandbox::testing {
namespace {

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Clamped at 0 because poll() takes a negative timeout as "wait forever".
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

RawHttpClient::RawHttpClient(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Saved first, as close() may overwrite errno. The close is needed here because the destructor
    // does not run when a constructor throws.
    const int error = errno;
    ::close(fd_);
    throw std::system_error(error, std::generic_category(), "connect");
  }
}

RawHttpClient::~RawHttpClient() { ::close(fd_); }

bool RawHttpClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would end the test process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void RawHttpClient::shutdownWrite() { ::shutdown(fd_, SHUT_WR); }

bool RawHttpClient::readable(std::chrono::milliseconds wait) {
  pollfd poller{fd_, POLLIN, 0};
  // Buffered bytes count as readable, since poll() sees just what is still in the socket.
  return !received_.empty() || ::poll(&poller, 1, static_cast<int>(wait.count())) > 0;
}

bool RawHttpClient::fill(Clock::time_point deadline) {
  if (eof_) return false;
  pollfd poller{fd_, POLLIN, 0};
  if (::poll(&poller, 1, millisecondsUntil(deadline)) <= 0) return false;
  char buffer[65536];
  const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  received_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

std::vector<RawAnswer> RawHttpClient::readAnswers(std::size_t count,
                                                  std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::vector<RawAnswer> answers;
  while (answers.size() < count) {
    const auto headEnd = received_.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
      if (!fill(deadline)) break;
      continue;
    }
    const std::string head = received_.substr(0, headEnd);
    std::size_t length = 0;
    for (std::size_t at = head.find("\r\n"); at != std::string::npos;
         at = head.find("\r\n", at + 2)) {
      // For the last header find() returns npos, and substr cuts the resulting huge length down to
      // the end of head.
      const std::string line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
      if (line.size() > 15 && strncasecmp(line.c_str(), "Content-Length:", 15) == 0) {
        length = std::strtoul(line.c_str() + 15, nullptr, 10);
      }
    }
    // The 4 is the blank line's "\r\n\r\n". Without a Content-Length the length stays 0, so an
    // interim 1xx answer ends at its head.
    if (received_.size() < headEnd + 4 + length) {
      if (!fill(deadline)) break;
      continue;
    }
    // The status starts after the nine characters of "HTTP/1.1 ": "HTTP/1.1 200 OK" gives 200.
    answers.push_back({std::atoi(head.c_str() + 9), received_.substr(headEnd + 4, length)});
    received_.erase(0, headEnd + 4 + length);
  }
  return answers;
}

bool RawHttpClient::closedByServer(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Answers that arrive meanwhile stay in received_. The loop also ends at the deadline, which
  // leaves eof_ false.
  while (fill(deadline)) {
  }
  return eof_;
}

std::string rawPost(const std::string& target, const std::string& body) {
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace tolvex::sandbox::testing
