#include "net/TolvexNetwork.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "net/TolvexHttpEngine.h"
#include "util/TolvexLog.h"
#include "util/TolvexMask.h"

namespace {

// Deeper answers are refused: printing and masking a value recurse once per level.
constexpr int kMaxJSONDepth = 512;

// Read as each transfer is built, so a change leaves running ones alone. HTTPTransfer turns it
// into whole milliseconds: 0.25 becomes 250, and anything under 0.001 becomes 0, which libcurl
// takes as no time-out.
double& configuredTimeout() {
  static double seconds = TolvexNetwork::kDefaultTimeoutSeconds;
  return seconds;
}

std::function<void()>& networkErrorObserver() {
  static std::function<void()> observer;
  return observer;
}

// Scans the raw bytes before any parsing and stops at the 513th open level. Brackets inside
// strings do not count: {"a":"[["} reaches depth 1. Bracket kinds are not matched here; malformed
// text is left for the parser to refuse.
bool nestsTooDeep(const TolvexNetwork::Bytes& data) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const std::uint8_t byte : data) {
    if (inString) {
      // The byte after a backslash is skipped, so an escaped quote does not end the string.
      if (escaped) {
        escaped = false;
      } else if (byte == '\\') {
        escaped = true;
      } else if (byte == '"') {
        inString = false;
      }
    } else if (byte == '"') {
      inString = true;
    } else if (byte == '[' || byte == '{') {
      if (++depth > kMaxJSONDepth) return true;
    } else if (byte == ']' || byte == '}') {
      --depth;
    }
  }
  return false;
}

void logRequest(const tolvex::net::HTTPRequest& request, const std::string* maskedBody) {
  if (!TolvexLog::isEnabled()) return;
  const std::string description =
      fmt::format("<{} {}>", request.method, tolvex::maskQueryParameter(request.url, "access_token"));
  if (request.body) {
    TolvexLog::pushLog("[sendAsyncRequest] request : %@\nbody : %@", description,
                       maskedBody ? *maskedBody : tolvex::maskJSONText(*request.body, tolvex::kSecretParameters));
  } else {
    TolvexLog::pushLog("[sendAsyncRequest] request : %@", description);
  }
}

}  // namespace

namespace tolvex::net {

void sendLogged(HTTPRequest request, const std::string* maskedBody, TolvexNetwork::Handler handler) {
  logRequest(request, maskedBody);
  HttpEngine::shared().start(std::move(request), configuredTimeout(), std::move(handler));
}

}  // namespace tolvex::net

std::optional<std::string> TolvexHTTPResponse::header(const std::string& name) const {
  const auto sameName = [&](const auto& field) {
    return std::ranges::equal(field.first, name, [](char a, char b) {
      // The casts matter: where char is signed, a byte above 0x7F is negative, and std::tolower is
      // undefined for it.
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
  };
  const auto found = std::ranges::find_if(headers, sameName);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

void TolvexNetwork::sendAsyncRequest(const std::string& url, Handler handler) {
  sendAsyncRequest(url, "GET", std::nullopt, std::nullopt, std::move(handler));
}

void TolvexNetwork::sendAsyncRequest(const std::string& url, const std::string& method, Handler handler) {
  sendAsyncRequest(url, method, std::nullopt, std::nullopt, std::move(handler));
}

void TolvexNetwork::sendAsyncRequest(const std::string& url, const std::string& method,
                                     const std::optional<HeaderMap>& headerValues, Handler handler) {
  sendAsyncRequest(url, method, headerValues, std::nullopt, std::move(handler));
}

void TolvexNetwork::sendAsyncRequest(const std::string& url, const std::string& method,
                                     const std::optional<Bytes>& body, Handler handler) {
  sendAsyncRequest(url, method, std::nullopt, body, std::move(handler));
}

void TolvexNetwork::sendAsyncRequest(const std::string& url, const std::string& method,
                                     const std::optional<HeaderMap>& headerValues, const std::optional<Bytes>& body,
                                     Handler handler) {
  std::optional<std::string> bodyText;
  if (body) bodyText.emplace(body->begin(), body->end());
  tolvex::net::sendLogged(tolvex::net::HTTPRequest{url, method, headerValues, std::move(bodyText)}, nullptr,
                          std::move(handler));
}

bool TolvexNetwork::sendSyncRequest(const std::string& url, const std::string& method,
                                    const std::optional<HeaderMap>& headerValues, const Handler& handler) {
  tolvex::net::HTTPRequest request{url, method, headerValues, std::nullopt};
  logRequest(request, nullptr);
  return tolvex::net::HttpEngine::shared().perform(std::move(request), configuredTimeout(), handler);
}

std::optional<tolvex::JSON> TolvexNetwork::decodeJSON(const Bytes& data, std::string* error) {
  const auto fail = [&](std::string text) -> std::optional<tolvex::JSON> {
    if (error) *error = std::move(text);
    return std::nullopt;
  };
  if (data.empty()) return fail("the answer body is empty");
  if (nestsTooDeep(data)) return fail(fmt::format("the answer nests deeper than {} levels", kMaxJSONDepth));
  if (auto plain = tolvex::parsePlainJSON(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))) {
    return plain;
  }
  try {
    return tolvex::JSON::parse(data.begin(), data.end());
  } catch (const tolvex::JSON::exception& exception) {
    return fail(exception.what());
  }
}

void TolvexNetwork::showAlertNetworkError() {
  // Calling an empty std::function would throw, hence the check.
  if (const auto& observer = networkErrorObserver()) observer();
}

double TolvexNetwork::timeoutSeconds() { return configuredTimeout(); }

void TolvexNetwork::setTimeoutForTesting(double seconds) { configuredTimeout() = seconds; }

void TolvexNetwork::setNetworkErrorObserverForTesting(std::function<void()> observer) {
  networkErrorObserver() = std::move(observer);
}
