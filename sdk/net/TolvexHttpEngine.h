#pragma once

#include <functional>
#include <optional>

#include "net/TolvexHTTPRequest.h"
#include "net/TolvexNetwork.h"

namespace tolvex::net {

// What came back of a request: the final response and its body.
struct HTTPAnswer {
  TolvexHTTPResponse response;
  TolvexNetwork::Bytes body;
};

// The system's HTTP stack under TolvexNetwork: libcurl's multi interface
// (TolvexCurlEngine.cpp) or, on Windows, WinHTTP's asynchronous mode
// (TolvexWinHttpEngine.cpp). No header fields of the SDK's own, no cache, no
// cookies; redirects are followed. The requests run on the installed host's
// run loop; those of a host that was replaced are dropped unanswered.
class HttpEngine {
 public:
  // None when no status line came: refused, timed out, an address that is not http(s).
  using Completion = std::function<void(std::optional<HTTPAnswer> answer)>;

  static HttpEngine& shared();

  // `done` runs on the loop's thread, never inside start, once.
  virtual void start(HTTPRequest request, double timeoutSeconds, Completion done) = 0;
  // Blocks the calling thread until the answer or the time-out.
  virtual std::optional<HTTPAnswer> perform(HTTPRequest request, double timeoutSeconds) = 0;

 protected:
  HttpEngine() = default;
  ~HttpEngine() = default;
};

}  // namespace tolvex::net
