#pragma once

#include "http_request.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvex::sandbox {

struct FrontEndOptions {
  HttpLimits limits;
  // From the first byte of a request to its last; a slower client is answered 408.
  std::chrono::milliseconds requestTimeout = std::chrono::seconds(10);
  // A kept-alive connection with nothing to do is closed after this.
  std::chrono::milliseconds idleTimeout = std::chrono::seconds(15);
  // A client that does not take its answer for this long is dropped.
  std::chrono::milliseconds sendTimeout = std::chrono::seconds(10);
  // After a last answer the rest of the input is read and dropped for at most
  // this long, so that the client sees the answer and not a reset.
  std::chrono::milliseconds lingerTimeout = std::chrono::seconds(2);
  unsigned threads = 0;  // 0: HttpFrontEnd::machineSize()
  std::size_t maxConnections = 10000;
};

struct Peer {
  std::string address;
  int port = 0;
};

// Wakes a request the front end holds (HttpAnswer::Hold) from any thread: it
// is served again on its connection's loop. Harmless once the hold is over.
class RequestWaker {
 public:
  struct Target;
  RequestWaker() = default;
  explicit RequestWaker(std::weak_ptr<Target> target) : target_(std::move(target)) {}

  void wake() const;
  // Whether the request is still held.
  [[nodiscard]] bool pending() const { return !target_.expired(); }

 private:
  std::weak_ptr<Target> target_;
};

struct HttpAnswer {
  std::string bytes;  // a whole HTTP response
  bool close = false;
  // A request with nothing to answer yet (a long poll): the front end keeps it
  // on its connection, holding no thread, until it is woken, when it is served
  // again, or `duration` has passed, when `bytes` go out.
  struct Hold {
    std::chrono::milliseconds duration{0};
    // Called once the request is held, with what wakes it.
    std::function<void(const RequestWaker&)> onHeld;
    HttpRequest request;  // what is served again
  };
  std::optional<Hold> hold;
};

// The sockets of a server: a thread per processor, each an event loop that
// reads and writes its connections without blocking and serves a request only
// once it is complete, so a slow or idle client holds no thread. New
// connections are dealt to the loops in turn. A connection's pipelined
// requests are served one after the other, so answers leave in request order.
// A handler may hold a request back (HttpAnswer::Hold): those after it on its
// connection wait.
class HttpFrontEnd {
 public:
  // Serves a complete request on the loop's thread; may run on several at once.
  using Handler = std::function<HttpAnswer(HttpRequest&& request, const Peer& peer)>;
  // The answer to a request the front end refuses itself (400, 408, 413, 431,
  // 500, 501); `request` holds what was read of it. The connection then closes.
  using Refusal = std::function<std::string(const HttpRequest& request, int status)>;

  HttpFrontEnd(FrontEndOptions options, Handler handler, Refusal refusal);
  HttpFrontEnd(const HttpFrontEnd&) = delete;
  HttpFrontEnd& operator=(const HttpFrontEnd&) = delete;
  ~HttpFrontEnd();

  // Port 0 picks a free port. Returns the bound port; throws std::runtime_error.
  int bind(const std::string& address, int port);
  // Serves until stop(), then sends what is ready and closes every connection.
  void run();
  // From any thread, also before run(), which then returns at once.
  void stop();

  // One thread per processor, and at least two.
  static unsigned machineSize();

 private:
  struct Shared;
  class Loop;
  std::unique_ptr<Shared> shared_;
  std::vector<std::unique_ptr<Loop>> loops_;
};

}  // namespace tolvex::sandbox
