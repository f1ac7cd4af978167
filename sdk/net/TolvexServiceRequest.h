#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tolvex/TolvexTypes.h"
#include "util/TolvexJSON.h"

namespace tolvex {

// A parameter's name: a literal of letters, digits and underscores, checked
// when the SDK is compiled, so that the body takes it as it is.
class ServiceParameterName {
 public:
  template <std::size_t N>
  consteval ServiceParameterName(const char (&name)[N]) : text_(name, N - 1) {  // NOLINT: implicit from a literal
    for (const char c : text_) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
        throw "a parameter name holds only letters, digits and underscores";
      }
    }
  }
  [[nodiscard]] constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

// The parameters of a platform-service request, in the order they are set,
// written straight into the request body: pretty-printed JSON text of one
// object. "pGameIdx" always comes first; each name is set once at most.
class ServiceParameters {
 public:
  // Starts with "pGameIdx" set to the SDK's game key.
  ServiceParameters();

  // Sets the parameter only when the value is present and not empty.
  ServiceParameters& set(ServiceParameterName name, const OptString& value);
  // Sets the parameter whatever its value.
  ServiceParameters& setAlways(ServiceParameterName name, std::string_view value);
  // Sets the parameter to "1" or "0".
  ServiceParameters& setFlag(ServiceParameterName name, bool value);

  // The request body.
  [[nodiscard]] const std::string& bodyText() const { return body_; }
  [[nodiscard]] std::string takeBodyText() && { return std::move(body_); }
  // The body read back, for those that look at single parameters.
  [[nodiscard]] JSON json() const;

 private:
  std::string body_ = "{}";
};

// What tells one platform-service request from another; its texts are
// static (each request keeps its spec as a constant).
struct ServiceRequestSpec {
  // Ends with "?"; follows the base URL, or "/v1" when withVersionPrefix.
  std::string_view path;
  bool withVersionPrefix = false;
  // Names the request in its log lines: "[<logName>] url : ...".
  std::string_view logName;
  // Whether the answer log line is also written when no answer was decoded.
  bool logsMissingAnswer = true;
};

// What a service request tells its caller: whether it succeeded. May be empty.
using ServiceCompletion = std::function<void(bool succeeded)>;
inline void complete(const ServiceCompletion& completion, bool succeeded) {
  if (completion) completion(succeeded);
}

// The decoded answer, or none after a connection failure or a body that is not JSON.
using ServiceAnswerHandler = std::function<void(const JSON* answer)>;

// The request's full address: base URL, optional "/v1", path.
std::string serviceRequestURL(const ServiceRequestSpec& spec);

// Writes the request's answer log line ("[<logName>] response : ...") with the
// game token masked, or "(null)" for no answer when the request logs that.
void logServiceAnswer(const ServiceRequestSpec& spec, const JSON* answer);

// POSTs the parameters as a JSON body with no header fields of the SDK's own,
// writing the request's log line before and its answer log line on reply
// (credentials masked), then hands the answer to the handler on the main thread.
void sendServiceRequest(const ServiceRequestSpec& spec, ServiceParameters parameters, ServiceAnswerHandler handler);

// The "code" of a successful answer.
inline constexpr std::int64_t kServiceSuccessCode = 200;

// The answer's "code", read leniently: 0 when absent, unreadable, or the
// answer is not an object.
std::int64_t serviceResultCode(const JSON& answer);
// An answer arrived and its "code" reads as 200.
bool serviceSucceeded(const JSON* answer);

}  // namespace tolvex
