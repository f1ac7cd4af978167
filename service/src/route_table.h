#pragma once

#include "http_front_end.h"
#include "http_request.h"

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvex::sandbox {

// What a route answers; the table writes the framing around it.
struct RouteAnswer {
  int status = 200;
  std::string contentType;  // empty: no body
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // A long poll with nothing to say yet: this answer goes out when the hold
  // ends, unless the request is woken and served again first.
  struct Hold {
    std::chrono::milliseconds duration{0};
    std::function<void(const RequestWaker&)> onHeld;
  };
  std::optional<Hold> hold;
  // The request's parameters as its log line shows them, when the route has
  // read the body already; otherwise the log reads them from the request.
  std::optional<nlohmann::json> loggedParameters;
};

// Compact JSON; text that is not UTF-8 is replaced, never refused.
RouteAnswer jsonAnswer(int status, const nlohmann::json& body);
// A UTF-8 HTML page that is never cached.
RouteAnswer htmlAnswer(int status, std::string html);

std::string_view reasonPhrase(int status);

// The whole HTTP/1.1 message of `answer` to `request` (no body for HEAD);
// a kept-alive connection is announced with the idle time it is kept for.
std::string answerBytes(const RouteAnswer& answer, const HttpRequest& request, bool close,
                        std::chrono::seconds keepAlive);

using Route = std::function<RouteAnswer(const HttpRequest&)>;

// Routes by exact method and path (the target before '?', percent-decoded).
// HEAD takes the GET route. A path that has no route for the method falls to
// its fallback, then to the longest prefix with a route for it; none is 404.
class RouteTable {
 public:
  void add(std::string_view method, std::string_view path, Route route);
  // For every method `path` has no route of its own for (such as a 405).
  void addFallback(std::string_view path, Route route);
  // For paths under `prefix` that no exact route takes; an empty method: any.
  void addUnder(std::string_view prefix, std::string_view method, Route route);

  // The route that serves `method` on `path`, or null.
  const Route* find(std::string_view method, std::string_view path) const;

 private:
  // The methods routes are kept for; any other only reaches a fallback.
  static constexpr std::array<std::string_view, 6> kMethods = {"GET",   "POST",   "PUT",
                                                               "PATCH", "DELETE", "OPTIONS"};
  struct PathRoutes {
    std::array<Route, kMethods.size()> byMethod;
    Route fallback;
    const Route* find(std::string_view method) const;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  static std::optional<std::size_t> methodIndex(std::string_view method);
  PathRoutes& exact(std::string_view path);

  std::unordered_map<std::string, PathRoutes, Hash, std::equal_to<>> exact_;
  std::vector<std::pair<std::string, PathRoutes>> prefixes_;  // longest first
};

}  // namespace tolvex::sandbox
