#include "routes.h"

#include "dev_providers.h"
#include "http_text.h"
#include "oauth_http.h"
#include "request_log.h"

#include <fmt/format.h>

namespace tolvex::sandbox {

nlohmann::json httpErrorAnswer(int status) {
  switch (status) {
    case 400: return errorAnswer(status, "the request could not be read");
    case 404: return errorAnswer(status, "no such path");
    case 408: return errorAnswer(status, "the request did not arrive in time");
    case 413: return errorAnswer(status, "the request body is too large");
    case 414: return errorAnswer(status, "the request target is too long");
    case 431: return errorAnswer(status, "the request head is too large");
    case 501: return errorAnswer(status, "the transfer coding is not supported");
    default: return errorAnswer(status, fmt::format("HTTP error {}", status));
  }
}

nlohmann::json httpErrorAnswer(std::string_view path, int status) {
  nlohmann::json answer = httpErrorAnswer(status);
  if (!isOAuthJsonPath(path)) return answer;
  return oauthErrorBody("invalid_request", answer["message"].get<std::string>());
}

namespace {

Route inTransaction(Database& database, Database::Access access, Route route) {
  return [&database, access, route = std::move(route)](const HttpRequest& request) {
    return database.transact(access, [&](Transaction&) { return route(request); });
  };
}

bool isMultipart(const HttpRequest& request) {
  const std::string_view type = headerValue(request, "Content-Type");
  constexpr std::string_view kMultipart = "multipart/form-data";
  return type.size() >= kMultipart.size() && equalsIgnoringCase(type.substr(0, kMultipart.size()), kMultipart);
}

}  // namespace

void RouteContext::get(std::string_view path, Route route) {
  routes.add("GET", path, inTransaction(database, Database::Access::Read, std::move(route)));
}

void RouteContext::post(std::string_view path, Route route) {
  routes.add("POST", path, inTransaction(database, Database::Access::Write, std::move(route)));
}

void addServiceRoute(RouteContext& context, std::string_view path, Database::Access access,
                     ServiceHandler handler) {
  RequestRecorder* recorder = context.recorder;
  Database& database = context.database;
  context.routes.add("POST", path, [recorder, &database, access, path = std::string(path),
                                    handler = std::move(handler)](const HttpRequest& request) {
    if (isMultipart(request)) {
      return jsonAnswer(400, errorAnswer(400, "the request body must be JSON, not multipart"));
    }
    auto body = parseJsonBody(request.body);
    // The log line is made from the body as parsed here, not parsed again.
    std::optional<nlohmann::json> logged;
    if (body) logged = maskedParameters(request, *body);
    if (recorder) recorder->record(path, body.value_or(nullptr));
    RouteAnswer answer;
    try {
      const ServiceRequest serviceRequest =
          ServiceRequest::fromParsedBody(std::move(body), std::string(headerValue(request, "Host")));
      answer = jsonAnswer(200, database.transact(access, [&](Transaction&) { return handler(serviceRequest); }));
    } catch (const ServiceError& e) {
      answer = jsonAnswer(e.code(), errorAnswer(e.code(), e.what()));
    }
    answer.loggedParameters = std::move(logged);
    return answer;
  });
}

std::optional<std::string> signedInAccount(const ServiceRequest& request, const std::string& gameKey,
                                           AccountStore& accounts) {
  std::string userKey = request.optional("pUserKey");
  const std::string token = request.optional("pLinkToken");
  // An empty string counts as absent, so a key sent with an empty token ends in the 400 below.
  if (userKey.empty() && token.empty()) return std::nullopt;
  if (userKey.empty() || token.empty()) {
    throw ServiceError(400, "\"pUserKey\" and \"pLinkToken\" come together or not at all");
  }
  if (!accounts.isLiveToken(gameKey, userKey, token)) {
    throw ServiceError(401, "pLinkToken is not a live token of pUserKey");
  }
  return userKey;
}

std::string requireGame(const ServiceRequest& request, AccountStore& accounts) {
  std::string gameKey = request.required("pGameIdx");
  if (!accounts.hasGame(gameKey)) {
    throw ServiceError(404, fmt::format("unknown game \"{}\"", gameKey));
  }
  return gameKey;
}

}  // namespace tolvex::sandbox
