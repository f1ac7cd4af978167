#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "net/TolvexHTTPTransfer.h"
#include "net/TolvexHttpEngine.h"
#include "tolvex/platform/run_loop.h"

namespace tolvex::net {

// libcurl's multi interface driven by the host's run loop: sockets are watched
// and the transfer timer is a real-time timer of the loop, so nothing polls and
// every completion runs on the main thread.
//
// The engine lives in a function-local static. It is built after the runtime
// is installed and after libcurl (and its TLS library) registered their exit
// handlers, so it is torn down first: its destructor drops the transfers in
// flight without calling their handlers and never touches the run loop, which
// may already be gone.
class CurlEngine final : public HttpEngine {
 public:
  static CurlEngine& shared();

  void start(HTTPRequest request, double timeoutSeconds, TolvexNetwork::Handler handler) override;
  bool perform(HTTPRequest request, double timeoutSeconds, const TolvexNetwork::Handler& handler) override;

  CurlEngine(const CurlEngine&) = delete;
  CurlEngine& operator=(const CurlEngine&) = delete;

 private:
  CurlEngine();
  ~CurlEngine();

  void startTransfer(std::unique_ptr<HTTPTransfer> transfer);
  // Follows the host's loop; transfers of a replaced host are dropped.
  void followHostLoop();
  void resetMulti();
  void failLater(std::unique_ptr<HTTPTransfer> transfer);
  using Finished = std::vector<std::pair<std::unique_ptr<HTTPTransfer>, CURLcode>>;
  void drive(curl_socket_t socket, int events);
  Finished takeCompleted();
  static void finish(Finished& finished);

  static int onSocket(CURL* easy, curl_socket_t socket, int what, void* engine, void* socketData);
  static int onTimer(CURLM* multi, long timeoutMs, void* engine);
  // The loop's timer for libcurl's next time-out, unless the one set is due first.
  void setTimer(long timeoutMs);

  CURLM* multi_ = nullptr;
  platform::RunLoop* loop_ = nullptr;
  std::optional<platform::TimerId> timer_;
  std::chrono::steady_clock::time_point timerDue_;
  // In flight: a game has a few at a time, so a list is found through faster than a table.
  std::vector<std::pair<CURL*, std::unique_ptr<HTTPTransfer>>> transfers_;
  // Ended inside a send call; handed over at the loop's next turn.
  Finished handOver_;
  // Loop callbacks of an earlier multi handle or loop find a changed generation
  // and do nothing. 32 bits: a socket's callback then fits in std::function
  // without an allocation of its own.
  std::uint32_t generation_ = 0;
  // While set, libcurl's callbacks leave the loop alone (tear-down).
  bool detached_ = false;
  // While a transfer starts, the time-out libcurl asks for is only noted.
  bool starting_ = false;
  std::optional<long> askedTimeout_;
};

}  // namespace tolvex::net
