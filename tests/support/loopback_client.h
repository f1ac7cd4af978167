#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace tolvex::testing {

#ifdef _WIN32
// Starts Winsock 2.2 for the test process once; answers whether it is there.
bool startWinsock();
#endif

// A blocking TCP connection to 127.0.0.1 (BSD sockets or Winsock), for tests
// that play a browser or another program on the machine.
class LoopbackConnection {
 public:
  // Throws std::runtime_error when it cannot connect.
  explicit LoopbackConnection(std::uint16_t port);
  ~LoopbackConnection();
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;

  // False when the connection refused the bytes.
  bool send(const std::string& bytes) const;
  // Everything until the peer closes, or until nothing comes for the time.
  [[nodiscard]] std::string receiveAll(int timeoutSeconds) const;

 private:
  std::intptr_t socket_;
};

struct HttpReply {
  int status = 0;  // 0: no answer (refused, closed before a status line)
  std::string body;
};

// One HTTP/1.1 request with "Connection: close", the target sent exactly as
// given, and `padding` bytes in an extra header field.
HttpReply loopbackRequest(std::uint16_t port, const std::string& method, const std::string& target,
                          std::size_t padding = 0);

// The port and the target of "http://127.0.0.1:PORT/target"; throws
// std::invalid_argument for any other address.
std::pair<std::uint16_t, std::string> loopbackAddress(const std::string& url);

// loopbackRequest sent from a helper thread while this thread pumps the loop
// (a server under test runs on it) until the answer is in.
template <typename Loop>
HttpReply browse(Loop& loop, const std::string& url, const std::string& method = "GET", std::size_t padding = 0) {
  const auto [port, target] = loopbackAddress(url);
  std::promise<HttpReply> promise;
  std::future<HttpReply> answer = promise.get_future();
  std::thread browser([&loop, &promise, port = port, target = target, method, padding] {
    promise.set_value(loopbackRequest(port, method, target, padding));
    loop.post([] {});  // wakes the pump below so that it sees the answer
  });
  loop.runUntil([&answer] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20);
  browser.join();
  return answer.get();
}

}  // namespace tolvex::testing
