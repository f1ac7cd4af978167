#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "tolvex/common/stream_socket.h"
#include "tolvex/platform/run_loop.h"

namespace tolvex::desktop {

// The page the browser is shown for a redirect; `rejected` is a 400 that
// leaves the sign-in waiting.
enum class RedirectAnswer { signedIn, cancelled, failed, rejected };

// Waits for the browser's redirect on 127.0.0.1 at a port the system picks
// (RFC 8252 7.3), on the run loop's thread: no threads, no blocking calls.
// Each connection gets one answer to one request and is closed. Only
// `GET /callback?...` reaches the handler; anything else gets a 400.
//
// Connections own themselves through the loop: destroying the listener (even
// from inside the handler) stops accepting, and connections still open are
// answered 400.
class LoopbackRedirectListener {
 public:
  using Query = std::map<std::string, std::string>;
  using Handler = std::function<RedirectAnswer(const Query& query)>;

  // None, with the reason in `error`, when no socket could be bound.
  static std::unique_ptr<LoopbackRedirectListener> listen(platform::RunLoop& loop, Handler handler,
                                                          std::string* error);
  ~LoopbackRedirectListener();
  LoopbackRedirectListener(const LoopbackRedirectListener&) = delete;
  LoopbackRedirectListener& operator=(const LoopbackRedirectListener&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT/callback"
  [[nodiscard]] std::string redirectURI() const;

 private:
  LoopbackRedirectListener(platform::RunLoop& loop, Handler handler, common::StreamSocket socket,
                           std::uint16_t port);
  void acceptPending();

  platform::RunLoop& loop_;
  std::shared_ptr<Handler> handler_;
  common::StreamSocket socket_;
  std::uint16_t port_;
};

// Reads one request as a browser sends it, in chunks of any size, and says
// what it asks for; no sockets. A GET is complete at its blank line; only
// `GET /callback?...` with a well-formed query (see decodeQuery) is the
// redirect, and a request whose head does not end within 16 KiB is none.
// The decision never depends on how the bytes were split.
class RedirectRequestReader {
 public:
  enum class Status { incomplete, rejected, redirect };

  // Takes the next bytes; once the status is not incomplete it stays.
  Status add(std::string_view bytes);
  [[nodiscard]] Status status() const { return status_; }
  // The redirect's decoded query, when the status is redirect.
  [[nodiscard]] const LoopbackRedirectListener::Query& query() const { return query_; }

 private:
  std::string received_;
  Status status_ = Status::incomplete;
  LoopbackRedirectListener::Query query_;
};

}  // namespace tolvex::desktop
