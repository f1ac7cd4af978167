/*
 * Turns a request body into checked text values. The body is parsed without exceptions, wrapped as
 * a ServiceRequest if it is an object, and then read member by member; client mistakes surface as
 * ServiceError 400.
 */
#include "service_protocol.h"

#include <fmt/format.h>

#include <charconv>

namespace tolvex::sandbox {
namespace {
constexpr int kMaxBodyDepth = 32;
}

nlohmann::json errorAnswer(int code, std::string_view message) {
  return {{"code", code}, {"message", message}};
}

std::optional<nlohmann::json> parseJsonBody(std::string_view text) {
  bool tooDeep = false;
  // Dropping values past the limit keeps the parsed document shallow.
  auto value = nlohmann::json::parse(
      text.begin(), text.end(),
      [&tooDeep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        // Once set it stays set, so everything after the first value past the limit is dropped and
        // the whole body is refused below.
        tooDeep = tooDeep || depth > kMaxBodyDepth;
        return !tooDeep;
      },
      false);
  // The `false` passed above makes bad JSON come back discarded instead of throwing.
  if (tooDeep || value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parseDecimal(std::string_view text) {
  std::int64_t value = 0;
  // from_chars alone would take a leading minus sign.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  // "007" gives 7; "12x" stops before the end and a number past the 64-bit range reports an error,
  // so both give nothing.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

ServiceRequest ServiceRequest::fromParsedBody(std::optional<nlohmann::json> parsed,
                                              std::string host) {
  if (!parsed) throw ServiceError(400, "the request body is not JSON");
  if (!parsed->is_object()) throw ServiceError(400, "the request body must be a JSON object");
  return ServiceRequest(std::move(*parsed), std::move(host));
}

// Absent and null read the same; true becomes "1", 5 becomes "5", and an array or object is a 400.
std::optional<std::string> ServiceRequest::text(std::string_view name) const {
  const auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_boolean()) return it->get<bool>() ? "1" : "0";
  if (it->is_number()) return it->dump();
  throw ServiceError(400, fmt::format("\"{}\" must be a text value", name));
}

std::string ServiceRequest::required(std::string_view name) const {
  // An empty string counts as missing too.
  std::string value = optional(name);
  if (value.empty()) throw ServiceError(400, fmt::format("\"{}\" is missing", name));
  return value;
}

}  // namespace tolvex::sandbox
