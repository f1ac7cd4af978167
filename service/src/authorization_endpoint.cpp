// The authorization endpoint and the consent page's approval. Until the client
// and its redirect are known good, a refusal is a page for the person; after
// that it goes back to the client's redirect, where a native app listens.
#include "consent_page.h"
#include "dev_identity_endpoints.h"
#include "oauth_rules.h"

#include <fmt/format.h>

#include <tuple>

namespace tolvex::sandbox {
namespace {

// Result of checking one request. At most one of pageProblem and error is set: checkAuthorization
// stops at a pageProblem, so while that is set the error has not been looked for. Both empty means
// the request may go on.
struct AuthorizationCheck {
  AuthorizationRequest request;
  std::string pageProblem;  // set: nothing may go to the redirect
  std::string error;        // set: the error to redirect with
  std::string description;
};

AuthorizationRequest authorizationOf(const UrlFields& fields) {
  return {fieldValue(fields, "response_type"), fieldValue(fields, "client_id"),
          fieldValue(fields, "redirect_uri"),  fieldValue(fields, "scope"),
          fieldValue(fields, "state"),         fieldValue(fields, "code_challenge"),
          fieldValue(fields, "code_challenge_method")};
}

// Returns the first reason not to trust the redirect target, or an empty string. Repeats of
// client_id and redirect_uri are looked for here, ahead of the general check in requestProblem,
// because with two values it is open where an error should be sent.
std::string trustProblem(const DevProvider& p, DevIdentityStore& store, const UrlFields& fields,
                         const AuthorizationRequest& request) {
  for (const char* name : {"client_id", "redirect_uri"}) {
    if (fields.count(name) > 1) return fmt::format("{} is given more than once", name);
  }
  if (request.clientId.empty()) return "the request names no client_id";
  if (!store.hasClient(p.id, request.clientId)) {
    return fmt::format("unknown client_id \"{}\"", request.clientId);
  }
  // The address is judged by its form alone, since a native app may listen on a different port at
  // each run.
  if (!isLoopbackRedirectUri(request.redirectUri)) {
    return "redirect_uri must be a loopback http URL with a port, such as "
           "http://127.0.0.1:PORT/callback";
  }
  return {};
}

// Checked in the order RFC 6749 and RFC 7636 give each error.
std::pair<std::string, std::string> requestProblem(const UrlFields& fields,
                                                   const AuthorizationRequest& request) {
  // The request struct holds one value per field, so a repeat can be seen only in the parsed
  // fields; that is why both are passed in.
  if (const auto repeated = repeatedField(fields)) {
    return {"invalid_request", fmt::format("{} is given more than once", *repeated)};
  }
  if (request.responseType.empty()) return {"invalid_request", "response_type is missing"};
  if (request.responseType != "code") {
    return {"unsupported_response_type", "only the authorization code flow (code) is served"};
  }
  if (request.codeChallenge.empty()) {
    return {"invalid_request", "code_challenge is required: this provider serves PKCE only"};
  }
  // A challenge without a method is a "plain" one (RFC 7636 section 4.3).
  if (request.codeChallengeMethod != "S256") {
    return {"invalid_request", "code_challenge_method must be S256 (plain is not supported)"};
  }
  if (!isPkceValue(request.codeChallenge)) {
    return {"invalid_request", "code_challenge is not an S256 challenge"};
  }
  // An empty scope is accepted: grantedScope later puts the provider's default in its place.
  if (!request.scope.empty() && !scopeTokens(request.scope)) {
    return {"invalid_scope", "scope is not a list of scope tokens separated by single spaces"};
  }
  return {};
}

// Runs the two checks in the order that matters: first whether the redirect can be trusted, then
// whether the request is valid. The page and its approval both go through here, so they refuse the
// same requests.
AuthorizationCheck checkAuthorization(const DevProvider& p, DevIdentityStore& store,
                                      const UrlFields& fields) {
  AuthorizationCheck check{authorizationOf(fields), {}, {}, {}};
  check.pageProblem = trustProblem(p, store, fields, check.request);
  if (!check.pageProblem.empty()) return check;
  // A valid request gives two empty strings, which leaves error empty and lets refusalOf pass it.
  std::tie(check.error, check.description) = requestProblem(fields, check.request);
  // With two states, the client could not tell which of its requests this answers.
  if (fields.count("state") > 1) check.request.state.clear();
  return check;
}

// Sends the browser back to the client with the given fields, adding the state if the request had
// one. Call it only once trustProblem has passed redirectUri, since nothing is checked here.
RouteAnswer redirectBack(const AuthorizationRequest& request,
                         std::vector<std::pair<std::string, std::string>> fields) {
  if (!request.state.empty()) fields.emplace_back("state", request.state);
  const char separator = request.redirectUri.find('?') == std::string::npos ? '?' : '&';
  RouteAnswer answer;
  answer.status = 302;
  // The address can carry an authorization code, so no cache may keep the answer.
  answer.headers = {{"Location", request.redirectUri + separator + encodeUrlEncoded(fields)},
                    {"Cache-Control", "no-store"}};
  return answer;
}

// The answer to a request that cannot go on, if it cannot.
std::optional<RouteAnswer> refusalOf(const DevProvider& p, const AuthorizationCheck& check) {
  if (!check.pageProblem.empty()) {
    return htmlAnswer(400, renderErrorPage(p.displayName, check.pageProblem));
  }
  if (!check.error.empty()) {
    return redirectBack(check.request, {{"error", check.error}, {"error_description", check.description}});
  }
  return std::nullopt;
}

// The result is a view into the request or the provider, so both must outlive it.
std::string_view grantedScope(const DevProvider& p, const AuthorizationRequest& request) {
  return request.scope.empty() ? p.defaultScope : std::string_view(request.scope);
}

}  // namespace

// Checks the query of the request and shows the consent form. The page holds views into the
// provider and into check, which both last until it is rendered.
RouteAnswer authorizationPage(const DevProvider& p, DevIdentityStore& store,
                              const HttpRequest& request) {
  const AuthorizationCheck check =
      checkAuthorization(p, store, parseUrlEncoded(queryOf(request.target)));
  if (auto refusal = refusalOf(p, check)) return std::move(*refusal);
  return htmlAnswer(200, renderConsentPage({p.displayName, p.accentColor, p.approvePath,
                                            check.request, grantedScope(p, check.request),
                                            store.users(p.id)}));
}

// Handles the posted consent form. The hidden fields come back from the browser and may differ
// from what was rendered, so the whole request is checked again, as on the first visit.
RouteAnswer approval(const DevProvider& p, DevIdentityStore& store, const HttpRequest& request) {
  const auto contentTypes = headerValues(request, "Content-Type");
  // A missing Content-Type is refused as well as a repeated one, because exactly one value is
  // required.
  if (contentTypes.size() != 1 || !isFormMediaType(contentTypes.front())) {
    return htmlAnswer(400, renderErrorPage(p.displayName, "the consent form was not posted as a form"));
  }
  const UrlFields fields = parseUrlEncoded(request.body);
  const AuthorizationCheck check = checkAuthorization(p, store, fields);
  if (auto refusal = refusalOf(p, check)) return std::move(*refusal);
  // Looked at only after the checks, so the refusal goes to a redirect that has passed them, and
  // before the user, since pressing Cancel submits none.
  if (fieldValue(fields, "cancel") == "1") {
    return redirectBack(check.request, {{"error", "access_denied"}});
  }
  const std::string userId = fieldValue(fields, "user");
  if (!store.user(p.id, userId)) {
    return htmlAnswer(400, renderErrorPage(p.displayName,
                                           fmt::format("unknown test user \"{}\"", userId)));
  }
  const AuthorizationRequest& authorization = check.request;
  // The code is issued together with the client, redirect and challenge, because under PKCE the
  // later exchange has to match its verifier against this very challenge. The scope is copied into
  // a string, so the stored code does not depend on the request.
  const std::string code = store.issueCode(
      p.id, {authorization.clientId, authorization.redirectUri, authorization.codeChallenge, userId,
             std::string(grantedScope(p, authorization))});
  return redirectBack(authorization, {{"code", code}});
}

}  // namespace tolvex::sandbox
