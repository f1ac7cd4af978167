#pragma once

#include "tolvex/tolvex_export.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/TolvexJSON.h"

// What a server answered, apart from the body.
struct TOLVEX_EXPORT TolvexHTTPResponse {
  long statusCode = 0;
  // Header fields of the final response, in the order received.
  std::vector<std::pair<std::string, std::string>> headers;
  // The URL that answered, after any redirect.
  std::string url;

  // The first header field of that name (case-insensitive), or none.
  [[nodiscard]] std::optional<std::string> header(const std::string& name) const;
};

// The SDK's only HTTP client. Completions run on the main thread, one at a
// time, in the order the answers arrive.
class TOLVEX_EXPORT TolvexNetwork {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using HeaderMap = std::map<std::string, std::string>;
  // Response, body bytes, decoded JSON, decoding error; each may be absent.
  // A connection failure gives four absent values.
  using Handler = std::function<void(const TolvexHTTPResponse* response, const Bytes* data, const tolvex::JSON* json,
                                     const std::string* error)>;

  static constexpr double kDefaultTimeoutSeconds = 10.0;

  static void sendAsyncRequest(const std::string& url, Handler handler);
  static void sendAsyncRequest(const std::string& url, const std::string& method, Handler handler);
  static void sendAsyncRequest(const std::string& url, const std::string& method,
                               const std::optional<HeaderMap>& headerValues, Handler handler);
  static void sendAsyncRequest(const std::string& url, const std::string& method, const std::optional<Bytes>& body,
                               Handler handler);
  static void sendAsyncRequest(const std::string& url, const std::string& method,
                               const std::optional<HeaderMap>& headerValues, const std::optional<Bytes>& body,
                               Handler handler);
  // Blocks the calling thread until the answer or the time-out; the handler
  // runs before it returns. Answers whether a response arrived.
  static bool sendSyncRequest(const std::string& url, const std::string& method,
                              const std::optional<HeaderMap>& headerValues, const Handler& handler);

  // Decodes a body the way every completion sees it. None, with an error text,
  // when the body is empty, is not JSON, or nests deeper than the SDK handles.
  static std::optional<tolvex::JSON> decodeJSON(const Bytes& data, std::string* error);

  // The network-error hook, called after every failed request; shows nothing.
  static void showAlertNetworkError();

  // The time-out of every request started from now on.
  static double timeoutSeconds();
  // For tests only: shortens the time-out, or restores the default with kDefaultTimeoutSeconds.
  static void setTimeoutForTesting(double seconds);
  // For tests only: observes showAlertNetworkError calls; an empty function stops observing.
  static void setNetworkErrorObserverForTesting(std::function<void()> observer);
};
