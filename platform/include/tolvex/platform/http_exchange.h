#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tolvex::platform {

struct HttpExchangeRequest {
  std::string method = "GET";
  std::string url;
  std::map<std::string, std::string> headers;
  std::optional<std::string> body;
};

struct HttpExchangeResponse {
  bool connected = false;  // false: no answer (refused, time-out, bad URL)
  long status = 0;
  std::string body;
};

// One HTTP exchange with no SDK conventions and no log lines, for host
// components such as the sign-in clients. The answer arrives on the main thread.
class HttpExchange {
 public:
  virtual ~HttpExchange() = default;
  virtual void send(HttpExchangeRequest request, std::function<void(const HttpExchangeResponse&)> done) = 0;
};

}  // namespace tolvex::platform
