#pragma once

#include <optional>
#include <string>

#include "net/TolvexNetwork.h"

namespace tolvex::net {

// What a request is made of, as the caller gave it.
struct HTTPRequest {
  std::string url;
  std::string method;
  std::optional<TolvexNetwork::HeaderMap> headerValues;
  std::optional<std::string> body;
};

// Writes the transport's log line with the body text the caller masked
// already (a request with a body and logging on), then starts the request.
void sendLogged(HTTPRequest request, const std::string* maskedBody, TolvexNetwork::Handler handler);

}  // namespace tolvex::net
