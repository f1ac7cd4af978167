#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::sandbox::testing {

struct RawAnswer {
  int status = 0;
  std::string body;
};

// A loopback TCP client for what an HTTP library will not send: pipelined,
// trickled, chunked or cut-short requests.
class RawHttpClient {
 public:
  explicit RawHttpClient(int port);  // throws std::system_error
  RawHttpClient(const RawHttpClient&) = delete;
  RawHttpClient& operator=(const RawHttpClient&) = delete;
  ~RawHttpClient();

  // All of `bytes`, waiting while the socket is full; false once the server stopped reading.
  bool send(std::string_view bytes);
  void shutdownWrite();
  // Whether an answer has started to arrive, waiting at most `wait`.
  bool readable(std::chrono::milliseconds wait);
  // Answers (interim 1xx ones too) until `count`, the server's close or the deadline.
  std::vector<RawAnswer> readAnswers(std::size_t count, std::chrono::milliseconds timeout);
  // Whether the server closed the connection (after any answers) within the timeout.
  bool closedByServer(std::chrono::milliseconds timeout);

 private:
  bool fill(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  std::string received_;
  bool eof_ = false;
};

// A request as the SDK sends it: POST with a Content-Length body.
std::string rawPost(const std::string& target, const std::string& body);

}  // namespace tolvex::sandbox::testing
