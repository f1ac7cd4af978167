#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A non-blocking TCP socket on the system's sockets (BSD sockets; Winsock on
// Windows, stream_socket_windows.cpp), with the calls a small loopback server
// on the run loop makes.
namespace tolvex::common {

class StreamSocket {
 public:
  // What receive and send answer besides a count of bytes.
  static constexpr std::ptrdiff_t kWouldBlock = -1;
  static constexpr std::ptrdiff_t kFailed = -2;

  StreamSocket() = default;
  StreamSocket(const StreamSocket&) = delete;
  StreamSocket& operator=(const StreamSocket&) = delete;
  StreamSocket(StreamSocket&& other) noexcept;
  StreamSocket& operator=(StreamSocket&& other) noexcept;
  ~StreamSocket();

  // Listens on 127.0.0.1 at a port the system picks; an invalid socket, with
  // the reason in `error`, when it cannot.
  static StreamSocket listenOnLoopback(std::string* error);
  [[nodiscard]] std::uint16_t localPort() const;

  // The next waiting connection, non-blocking; an invalid socket when none is waiting.
  [[nodiscard]] StreamSocket accept() const;
  // Bytes read, 0 when the peer has ended, kWouldBlock or kFailed.
  std::ptrdiff_t receive(char* buffer, std::size_t size) const;
  // Bytes written, kWouldBlock or kFailed; never raises SIGPIPE.
  std::ptrdiff_t send(const char* bytes, std::size_t size) const;
  // Ends this side's writing; the peer reads the end of the stream.
  void shutdownWrite() const;

  [[nodiscard]] bool valid() const;
  // What RunLoop::watch takes for it: the descriptor, or the SOCKET's value.
  [[nodiscard]] int watchable() const;
  void reset();

 private:
  explicit StreamSocket(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

}  // namespace tolvex::common
