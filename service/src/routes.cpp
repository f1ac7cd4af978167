#include "routes.h"

#include "dev_providers.h"
#include "oauth_http.h"
#include "request_log.h"

#include <fmt/format.h>

namespace tolvex::sandbox {

std::string exactPath(std::string_view path) {
  std::string pattern;
  for (char c : path) {
    if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

void sendJson(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       "application/json; charset=utf-8");
}

void sendHtml(httplib::Response& response, int status, const std::string& html) {
  response.status = status;
  response.set_header("Cache-Control", "no-store");
  response.set_content(html, "text/html; charset=utf-8");
}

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

// The body, or none (with the status in `response`) when it could not be read.
std::optional<std::string> readBody(const httplib::ContentReader& readContent,
                                    httplib::Response& response) {
  std::string text;
  if (!readContent([&text](const char* data, std::size_t size) {
        text.append(data, size);
        return true;
      })) {
    if (response.status < 400) response.status = 400;
    return std::nullopt;
  }
  return text;
}

httplib::Server::Handler inTransaction(Database& database, Database::Access access,
                                       httplib::Server::Handler handler) {
  return [&database, access, handler = std::move(handler)](const httplib::Request& request,
                                                           httplib::Response& response) {
    database.transact(access, [&](Transaction&) { handler(request, response); });
  };
}

}  // namespace

void RouteContext::get(std::string_view path, httplib::Server::Handler handler) {
  server.Get(exactPath(path), inTransaction(database, Database::Access::Read, std::move(handler)));
}

void RouteContext::post(std::string_view path, httplib::Server::Handler handler) {
  server.Post(exactPath(path),
              inTransaction(database, Database::Access::Write, std::move(handler)));
}

void RouteContext::postWithBody(std::string_view path, BodyHandler handler) {
  Database& db = database;
  server.Post(exactPath(path), [&db, handler = std::move(handler)](
                                   const httplib::Request& request, httplib::Response& response,
                                   const httplib::ContentReader& readContent) {
    std::optional<std::string> body =
        request.is_multipart_form_data() ? std::string() : readBody(readContent, response);
    if (!body) {
      sendJson(response, response.status, httpErrorAnswer(response.status));
      return;
    }
    db.write([&](Transaction&) { handler(request, std::move(*body), response); });
  });
}

void addServiceRoute(RouteContext& context, std::string_view path, Database::Access access,
                     ServiceHandler handler) {
  RequestRecorder* recorder = context.recorder;
  Database& database = context.database;
  // Reading the body here keeps httplib from parsing it as a form, which it
  // does for bodies labelled as forms and refuses past 8 KiB.
  context.server.Post(exactPath(path), [recorder, &database, access, handler = std::move(handler)](
                                           const httplib::Request& request,
                                           httplib::Response& response,
                                           const httplib::ContentReader& readContent) {
    if (request.is_multipart_form_data()) {
      sendJson(response, 400, errorAnswer(400, "the request body must be JSON, not multipart"));
      return;
    }
    auto text = readBody(readContent, response);
    if (!text) {
      sendJson(response, response.status, httpErrorAnswer(response.status));
      return;
    }
    auto body = parseJsonBody(*text);
    if (body) {
      RequestLog::attachParsedBody(*body);
    } else {
      RequestLog::attachBody(std::move(*text));
    }
    if (recorder) recorder->record(request.path, body.value_or(nullptr));
    try {
      const ServiceRequest serviceRequest =
          ServiceRequest::fromParsedBody(std::move(body), request.get_header_value("Host"));
      sendJson(response, 200, database.transact(access, [&](Transaction&) {
        return handler(serviceRequest);
      }));
    } catch (const ServiceError& e) {
      sendJson(response, e.code(), errorAnswer(e.code(), e.what()));
    }
  });
}

std::optional<std::string> signedInAccount(const ServiceRequest& request, const std::string& gameKey,
                                           AccountStore& accounts) {
  std::string userKey = request.optional("pUserKey");
  const std::string token = request.optional("pLinkToken");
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
