#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

#include "net/TolvexHTTPRequest.h"
#include "net/TolvexNetwork.h"

namespace tolvex::net {

// One request on an easy handle of its own: what came back, and the hand-over
// of the outcome to its handler. Handles come from a pool with the options
// every request shares already set; only what tells requests apart is set
// per request. Used as is by the blocking send and inside the run loop's multi
// handle.
class HTTPTransfer {
 public:
  HTTPTransfer(HTTPRequest request, TolvexNetwork::Handler handler, double timeoutSeconds);
  ~HTTPTransfer();
  HTTPTransfer(const HTTPTransfer&) = delete;
  HTTPTransfer& operator=(const HTTPTransfer&) = delete;

  // None when libcurl could not make a handle; the transfer then can only fail.
  [[nodiscard]] CURL* easy() const { return easy_; }

  // Hands the outcome to the handler (see handOver).
  void finish(CURLcode result);

  // libcurl's write and header callbacks; `transfer` is the HTTPTransfer.
  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* transfer);
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* transfer);

 private:
  // The options that differ from request to request.
  void configure(double timeoutSeconds);

  HTTPRequest request_;
  TolvexNetwork::Handler handler_;
  CURL* easy_ = nullptr;
  std::shared_ptr<CURLU> address_;  // the URL as libcurl parsed it, when it could
  curl_slist* headerList_ = nullptr;
  TolvexNetwork::Bytes received_;
  TolvexHTTPResponse response_;
};

}  // namespace tolvex::net
