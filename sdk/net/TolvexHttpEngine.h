#pragma once

#include "net/TolvexHTTPRequest.h"
#include "net/TolvexNetwork.h"

namespace tolvex::net {

// The system's HTTP stack under TolvexNetwork: libcurl's multi interface
// (TolvexCurlEngine.cpp) or, on Windows, WinHTTP's asynchronous mode
// (TolvexWinHttpEngine.cpp). Either follows the installed host's run loop,
// drops the requests of a host that was replaced, adds no header fields of
// the SDK's own, keeps no cache and no cookies, follows redirects, and ends
// a request at its time-out.
class HttpEngine {
 public:
  static HttpEngine& shared();

  // The handler runs on the loop's thread, once, never inside start, with
  // what came back (see handOver).
  virtual void start(HTTPRequest request, double timeoutSeconds, TolvexNetwork::Handler handler) = 0;
  // Blocks the calling thread until the answer or the time-out; the handler
  // runs before it returns. Answers whether a response arrived.
  virtual bool perform(HTTPRequest request, double timeoutSeconds, const TolvexNetwork::Handler& handler) = 0;

 protected:
  HttpEngine() = default;
  ~HttpEngine() = default;
};

// What every engine hands its caller. A response (a status line came) goes
// to the handler with its body and the body decoded as JSON, or why it is not
// JSON; without one the handler gets four absent values and the network-error
// hook runs after it.
void handOver(const TolvexNetwork::Handler& handler, const TolvexHTTPResponse& response,
              const TolvexNetwork::Bytes& body);
void handOverNoAnswer(const TolvexNetwork::Handler& handler);

}  // namespace tolvex::net
