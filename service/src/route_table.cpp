#include "route_table.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace tolvex::sandbox {

RouteAnswer jsonAnswer(int status, const nlohmann::json& body) {
  return {status, "application/json; charset=utf-8",
          body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), {}, {}, {}};
}

RouteAnswer htmlAnswer(int status, std::string html) {
  return {status, "text/html; charset=utf-8", std::move(html), {{"Cache-Control", "no-store"}}, {}, {}};
}

std::string_view reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 425: return "Too Early";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
  }
}

namespace {

void appendNumber(std::string& out, long long value) {
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(digits.data(), end);
}

void appendHeader(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append(": ").append(value).append("\r\n");
}

}  // namespace

std::string answerBytes(const RouteAnswer& answer, const HttpRequest& request, bool close,
                        std::chrono::seconds keepAlive) {
  const bool head = request.method == "HEAD";
  std::string out;
  out.reserve(160 + (head ? 0 : answer.body.size()));
  out.append("HTTP/1.1 ");
  appendNumber(out, answer.status);
  out.append(" ").append(reasonPhrase(answer.status)).append("\r\n");
  if (!answer.contentType.empty()) appendHeader(out, "Content-Type", answer.contentType);
  for (const auto& [name, value] : answer.headers) appendHeader(out, name, value);
  out.append("Content-Length: ");
  appendNumber(out, static_cast<long long>(answer.body.size()));
  out.append("\r\n");
  if (close) {
    appendHeader(out, "Connection", "close");
  } else {
    // An HTTP/1.0 client keeps the connection only when told so.
    if (request.version == "HTTP/1.0") appendHeader(out, "Connection", "keep-alive");
    out.append("Keep-Alive: timeout=");
    appendNumber(out, keepAlive.count());
    out.append("\r\n");
  }
  out.append("\r\n");
  if (!head) out.append(answer.body);
  return out;
}

std::optional<std::size_t> RouteTable::methodIndex(std::string_view method) {
  if (method == "HEAD") method = "GET";
  const auto found = std::find(kMethods.begin(), kMethods.end(), method);
  if (found == kMethods.end()) return std::nullopt;
  return static_cast<std::size_t>(found - kMethods.begin());
}

const Route* RouteTable::PathRoutes::find(std::string_view method) const {
  if (const auto index = methodIndex(method); index && byMethod[*index]) return &byMethod[*index];
  return fallback ? &fallback : nullptr;
}

RouteTable::PathRoutes& RouteTable::exact(std::string_view path) {
  const auto found = exact_.find(path);
  return found != exact_.end() ? found->second : exact_[std::string(path)];
}

void RouteTable::add(std::string_view method, std::string_view path, Route route) {
  const auto index = methodIndex(method);
  if (!index || method == "HEAD") throw std::logic_error("no route is kept for this method");
  Route& slot = exact(path).byMethod[*index];
  if (slot) throw std::logic_error("a second route for the same method and path");
  slot = std::move(route);
}

void RouteTable::addFallback(std::string_view path, Route route) { exact(path).fallback = std::move(route); }

void RouteTable::addUnder(std::string_view prefix, std::string_view method, Route route) {
  auto found = std::find_if(prefixes_.begin(), prefixes_.end(), [&](const auto& p) { return p.first == prefix; });
  if (found == prefixes_.end()) {
    // Longest first, so that the most specific prefix is tried first.
    const auto at = std::find_if(prefixes_.begin(), prefixes_.end(),
                                 [&](const auto& p) { return p.first.size() < prefix.size(); });
    found = prefixes_.emplace(at, std::string(prefix), PathRoutes{});
  }
  if (method.empty()) {
    found->second.fallback = std::move(route);
  } else {
    const auto index = methodIndex(method);
    if (!index || method == "HEAD") throw std::logic_error("no route is kept for this method");
    found->second.byMethod[*index] = std::move(route);
  }
}

const Route* RouteTable::find(std::string_view method, std::string_view path) const {
  if (const auto found = exact_.find(path); found != exact_.end()) {
    if (const Route* route = found->second.find(method)) return route;
  }
  for (const auto& [prefix, routes] : prefixes_) {
    if (!path.starts_with(prefix)) continue;
    if (const Route* route = routes.find(method)) return route;
  }
  return nullptr;
}

}  // namespace tolvex::sandbox
