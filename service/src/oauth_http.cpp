#include "oauth_http.h"

#include "http_text.h"
#include "oauth_rules.h"

#include <fmt/format.h>

namespace tolvex::sandbox {
namespace {

constexpr std::string_view kRealm = "tolvex-sandbox";

}  // namespace

RouteAnswer oauthJsonAnswer(int status, const nlohmann::json& body) {
  RouteAnswer answer = jsonAnswer(status, body);
  answer.headers = {{"Cache-Control", "no-store"}, {"Pragma", "no-cache"}};
  return answer;
}

void refuse(int status, std::string error, std::string description) {
  throw OAuthRefusal{status, std::move(error), std::move(description)};
}

nlohmann::json oauthErrorBody(std::string_view error, std::string_view description) {
  return {{"error", error}, {"error_description", description}};
}

RouteAnswer oauthErrorAnswer(const OAuthRefusal& refusal) {
  RouteAnswer answer =
      oauthJsonAnswer(refusal.status, oauthErrorBody(refusal.error, refusal.description));
  if (refusal.status == 401 && refusal.error == "invalid_client") {
    answer.headers.emplace_back("WWW-Authenticate", fmt::format("Basic realm=\"{}\"", kRealm));
  }
  return answer;
}

UrlFields oauthForm(const HttpRequest& request) {
  if (!queryOf(request.target).empty()) {
    refuse(400, "invalid_request", "parameters belong in the request body, not in the query");
  }
  const auto contentTypes = headerValues(request, "Content-Type");
  if (contentTypes.size() != 1 || !isFormMediaType(contentTypes.front())) {
    refuse(400, "invalid_request", "the body must be application/x-www-form-urlencoded");
  }
  UrlFields fields = parseUrlEncoded(request.body);
  if (const auto repeated = repeatedField(fields)) {
    refuse(400, "invalid_request", fmt::format("\"{}\" is given more than once", *repeated));
  }
  std::erase_if(fields, [](const auto& field) { return field.second.empty(); });
  return fields;
}

std::optional<std::string> requestingClient(const HttpRequest& request, const UrlFields& form,
                                            DevIdentityStore& store, std::string_view provider) {
  const auto authorizations = headerValues(request, "Authorization");
  if (authorizations.size() > 1) {
    refuse(400, "invalid_request", "the Authorization header is given more than once");
  }
  std::string clientId = fieldValue(form, "client_id");
  std::string secret = fieldValue(form, "client_secret");
  if (!authorizations.empty()) {
    const auto credentials = basicCredentials(authorizations.front());
    if (!credentials) refuse(401, "invalid_client", "client authentication must be HTTP Basic");
    if (!secret.empty()) {
      refuse(400, "invalid_request", "a client authenticates in one way only, here HTTP Basic");
    }
    if (!clientId.empty() && clientId != credentials->id) {
      refuse(400, "invalid_request", "client_id is not the client of the Authorization header");
    }
    clientId = credentials->id;
    secret = credentials->secret;
  }
  if (clientId.empty()) return std::nullopt;
  if (!store.hasClient(provider, clientId)) {
    refuse(401, "invalid_client", fmt::format("unknown client_id \"{}\"", clientId));
  }
  if (!secret.empty()) {
    refuse(401, "invalid_client", "this is a public client: it has no secret");
  }
  return clientId;
}

}  // namespace tolvex::sandbox
