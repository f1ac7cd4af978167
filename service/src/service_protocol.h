#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvex::sandbox {

// A failure answered as {"code": code, "message": message}.
class ServiceError : public std::runtime_error {
 public:
  ServiceError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

nlohmann::json errorAnswer(int code, std::string_view message);

// Parses any JSON text; nullopt when it is not JSON or nests absurdly deep
// (deep values would otherwise exhaust the stack when dumped back).
std::optional<nlohmann::json> parseJsonBody(std::string_view text);

// Text of ASCII digits only (no sign, no point) that fits in 64 bits.
std::optional<std::int64_t> parseDecimal(std::string_view text);

// The body of a service request: a JSON object of text values.
class ServiceRequest {
 public:
  // From the result of parseJsonBody; throws ServiceError(400) unless it is a
  // JSON object. `host` is the request's Host header, for answers that hold
  // URLs back to the sandbox.
  static ServiceRequest fromParsedBody(std::optional<nlohmann::json> body, std::string host = {});

  // The member as text; numbers and booleans are accepted as their text
  // ("1"/"0" for booleans). nullopt when missing or null.
  std::optional<std::string> text(std::string_view name) const;
  std::string optional(std::string_view name) const { return text(name).value_or(""); }
  // Throws ServiceError(400) when missing or empty.
  std::string required(std::string_view name) const;
  bool flag(std::string_view name) const { return optional(name) == "1"; }
  const std::string& host() const { return host_; }

 private:
  ServiceRequest(nlohmann::json body, std::string host)
      : body_(std::move(body)), host_(std::move(host)) {}
  nlohmann::json body_;
  std::string host_;
};

}  // namespace tolvex::sandbox
