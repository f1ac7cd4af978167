#include "net/TolvexServiceRequest.h"

#include <fmt/format.h>

#include "net/TolvexHTTPRequest.h"
#include "net/TolvexNetwork.h"
#include "runtime/TolvexRuntime.h"
#include "runtime/SdkState.h"
#include "util/TolvexLog.h"
#include "util/TolvexMask.h"

namespace tolvex {
namespace {

// Enough for every request's parameters: the body is written without regrowing.
constexpr std::size_t kBodyCapacity = 1024;

}  // namespace

ServiceParameters::ServiceParameters() {
  body_.reserve(kBodyCapacity);
  setAlways("pGameIdx", textOrEmpty(state().gameKey));
}

ServiceParameters& ServiceParameters::set(ServiceParameterName name, const OptString& value) {
  if (!isEmpty(value)) setAlways(name, *value);
  return *this;
}

ServiceParameters& ServiceParameters::setAlways(ServiceParameterName name, std::string_view value) {
  // Laid out as prettyJSON lays out an object: two spaces, ": ", closing brace
  // on a line of its own. The name needs no escaping.
  const bool first = body_.size() == 2;
  const std::string_view lead = first ? std::string_view("\n  \"") : std::string_view(",\n  \"");
  body_.resize(body_.size() - (first ? 1 : 2));
  if (!isPlainJSONText(value)) {
    body_.append(lead).append(name.text()).append("\": ");
    appendJSONString(body_, value);
    body_.append("\n}");
    return *this;
  }
  // Plain text goes in as it is: the whole entry written in place at once.
  const std::string_view parts[] = {lead, name.text(), "\": \"", value, "\"\n}"};
  std::size_t at = body_.size();
  std::size_t added = 0;
  for (const std::string_view part : parts) added += part.size();
  body_.resize(at + added);
  for (const std::string_view part : parts) {
    part.copy(body_.data() + at, part.size());
    at += part.size();
  }
  return *this;
}

ServiceParameters& ServiceParameters::setFlag(ServiceParameterName name, bool value) {
  return setAlways(name, value ? "1" : "0");
}

JSON ServiceParameters::json() const { return parseJSON(body_).value_or(JSON::object()); }

void logServiceAnswer(const ServiceRequestSpec& spec, const JSON* answer) {
  if ((!answer && !spec.logsMissingAnswer) || !TolvexLog::isEnabled()) return;
  // Formatting happens twice: fmt fills in the log name here, and "%@" stays in the text for
  // pushLog to fill.
  const std::string format = fmt::format("[{}] response : %@", spec.logName);
  if (answer) {
    TolvexLog::pushLog(format, deferred([&] { return maskMembers(*answer, kSecretAnswerMembers); }));
  } else {
    const OptString none;
    TolvexLog::pushLog(format, none);
  }
}

std::string serviceRequestURL(const ServiceRequestSpec& spec) {
  std::string url = platformBaseURL();
  url.append(spec.withVersionPrefix ? "/v1" : "").append(spec.path);
  return url;
}

void sendServiceRequest(const ServiceRequestSpec& spec, ServiceParameters parameters, ServiceAnswerHandler handler) {
  std::string url = serviceRequestURL(spec);
  std::string body = std::move(parameters).takeBodyText();
  // One masked text serves both log lines; none while the log is off.
  std::optional<std::string> maskedBody;
  if (TolvexLog::isEnabled()) {
    maskedBody = maskJSONText(body, kSecretParameters);
    TolvexLog::pushLog(fmt::format("[{}] url : %@ body : %@", spec.logName), url, *maskedBody);
  }
  net::sendLogged(
      net::HTTPRequest{std::move(url), "POST", TolvexNetwork::HeaderMap{}, std::move(body)},
      maskedBody ? &*maskedBody : nullptr,
      [spec, handler = std::move(handler)](const TolvexHTTPResponse*, const TolvexNetwork::Bytes*, const JSON* answer,
                                           const std::string*) {
        logServiceAnswer(spec, answer);
        if (handler) handler(answer);
      });
}

std::int64_t serviceResultCode(const JSON& answer) { return lenientMemberInteger(answer, "code"); }

// This reads the "code" member of the body, not the HTTP status: {"code":200} succeeds whatever
// status came with it.
bool serviceSucceeded(const JSON* answer) { return answer && serviceResultCode(*answer) == kServiceSuccessCode; }

}  // namespace tolvex
