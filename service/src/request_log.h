#pragma once

#include "http_request.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace tolvex::sandbox {

// True for parameters whose values must never reach a log: tokens, codes,
// verifiers, secrets, receipts, push keys, passwords.
bool isSecretName(std::string_view name);

// The parameters of a request (its query, and the members of a JSON object
// body or the fields of a form body) with secret values masked and long values
// shortened. Headers never take part.
nlohmann::json maskedParameters(const HttpRequest& request);
// The same for a request whose body has been parsed as JSON already.
nlohmann::json maskedParameters(const HttpRequest& request, const nlohmann::json& body);

// Writes one line per request, "METHOD PATH STATUS Nms {masked parameters}";
// lines of concurrent requests never interleave: to stderr each goes out in
// one write(2), which needs no lock; another stream takes a lock.
class RequestLog {
 public:
  explicit RequestLog(std::ostream& out) : out_(out) {}

  // `path` as routed (percent-decoded); `parameters` as maskedParameters gives them.
  void write(std::string_view method, std::string_view path, int status, std::chrono::steady_clock::duration elapsed,
             const nlohmann::json& parameters);
  // A request refused before it reached a route; method and path may be empty.
  void refused(std::string_view method, std::string_view path, int status);
  void note(std::string_view line);

 private:
  std::mutex mutex_;
  std::ostream& out_;
};

}  // namespace tolvex::sandbox
