#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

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
nlohmann::json maskedParameters(const httplib::Request& request, std::string_view body);

// Writes one line per request, "METHOD PATH STATUS Nms {masked parameters}";
// lines of concurrent requests never interleave: to stderr each goes out in
// one write(2), which needs no lock; another stream takes a lock.
class RequestLog {
 public:
  explicit RequestLog(std::ostream& out) : out_(out) {}

  // httplib serves a request start to finish on one thread, so what the log
  // needs beyond httplib's Request is kept per thread until write().
  static void beginRequest();
  // For routes that read the body themselves, leaving Request::body empty.
  static void attachBody(std::string body);
  // For routes that parsed it as JSON already: the log reads it as it is.
  static void attachParsedBody(const nlohmann::json& body);

  void write(const httplib::Request& request, const httplib::Response& response);
  // A request refused before it reached a route; method and path may be empty.
  void refused(std::string_view method, std::string_view path, int status);
  void note(std::string_view line);

 private:
  std::mutex mutex_;
  std::ostream& out_;
};

}  // namespace tolvex::sandbox
