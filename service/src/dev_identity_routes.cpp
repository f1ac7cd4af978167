// Development identity providers: OAuth 2.0 authorization code with PKCE (S256)
// and loopback redirects, plus the profile endpoints. Both providers share one
// implementation and differ only in the data of their Provider entry.
#include "consent_page.h"
#include "oauth_rules.h"
#include "routes.h"
#include "url_encoded.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace tolvex::sandbox {
namespace {

using nlohmann::json;

// What sets one provider apart. `id` keys its clients, codes, users and tokens in the store, and
// the empty fields and the flag switch features off without any branch on a provider's name.
struct Provider {
  std::string_view id;
  std::string_view displayName;
  std::string_view accentColor;
  std::string_view authorizePath;
  std::string_view approvePath;
  std::string_view tokenPath;
  std::string_view revokePath;  // empty: the provider has none
  std::int64_t accessTokenLifetime;
  std::string_view tokenType;
  std::string_view scope;  // empty: not reported
  bool issuesRefreshTokens;
};

// The lifetimes are in seconds: 5184000 is 60 days and 3600 is one hour. Route handlers keep
// references to these entries, so the table must have static storage.
constexpr std::array<Provider, 2> kProviders = {{
    {kFacebookProvider, "Facebook", "#1877f2", "/dev/facebook/dialog/oauth",
     "/dev/facebook/dialog/oauth/approve", "/dev/facebook/oauth/access_token", "", 5184000,
     "bearer", "", false},
    {kGoogleProvider, "Google", "#1a73e8", "/dev/google/o/oauth2/auth",
     "/dev/google/o/oauth2/approve", "/dev/google/token", "/dev/google/revoke", 3600, "Bearer",
     "openid email profile", true},
}};

UrlFields queryFields(const httplib::Request& request) {
  return parseUrlEncoded(queryOf(request.target));
}

// Fields of a POSTed form and of its query, read whatever the body is labelled.
UrlFields formFields(const httplib::Request& request) {
  UrlFields fields = queryFields(request);
  fields.merge(parseUrlEncoded(request.body));
  return fields;
}

// Both the consent page and its approval read the request through here, so the two steps validate
// the same five values.
AuthorizationRequest authorizationOf(const UrlFields& fields) {
  return {fieldValue(fields, "client_id"), fieldValue(fields, "redirect_uri"),
          fieldValue(fields, "state"), fieldValue(fields, "code_challenge"),
          fieldValue(fields, "code_challenge_method")};
}

// Returns the first problem found, or nullopt. Callers show it on an error page instead of
// redirecting, because the redirect address is itself one of the values under check.
std::optional<std::string> problemWith(const Provider& p, const AuthorizationRequest& request,
                                       DevIdentityStore& store) {
  if (!store.hasClient(p.id, request.clientId)) {
    return fmt::format("unknown client_id \"{}\"", request.clientId);
  }
  if (!isLoopbackRedirectUri(request.redirectUri)) {
    return "redirect_uri must be a loopback http URL with a port, such as "
           "http://127.0.0.1:PORT/callback";
  }
  if (request.codeChallengeMethod != "S256") return "code_challenge_method must be S256";
  if (!isPkceValue(request.codeChallenge)) return "code_challenge is missing or malformed";
  return std::nullopt;
}

// Token answers and errors go out through here so that no cache keeps a copy of them.
void sendOAuthJson(httplib::Response& response, int status, const json& body) {
  response.set_header("Cache-Control", "no-store");
  sendJson(response, status, body);
}

void sendOAuthError(httplib::Response& response, int status, std::string_view error,
                    std::string_view description) {
  sendOAuthJson(response, status, {{"error", error}, {"error_description", description}});
}

// Sends the browser back to the client with the outcome, adding to any query the redirect URI
// already has. The client's `state` is returned unchanged, which lets it match the answer to its
// request; an empty one is left out.
void redirectWith(httplib::Response& response, const AuthorizationRequest& request,
                  httplib::Params params) {
  if (!request.state.empty()) params.emplace("state", request.state);
  response.set_redirect(httplib::append_query_params(request.redirectUri, params), 302);
}

void showAuthorizePage(const Provider& p, DevIdentityStore& store,
                       const httplib::Request& request, httplib::Response& response) {
  const UrlFields query = queryFields(request);
  const AuthorizationRequest authorization = authorizationOf(query);
  std::optional<std::string> problem = problemWith(p, authorization, store);
  // Only this step checks response_type; it is not part of the AuthorizationRequest that approve()
  // checks again.
  if (!problem && fieldValue(query, "response_type") != "code") {
    problem = "response_type must be code";
  }
  if (problem) {
    sendHtml(response, 400, renderErrorPage(p.displayName, *problem));
    return;
  }
  sendHtml(response, 200,
           renderConsentPage(
               {p.displayName, p.accentColor, p.approvePath, authorization, store.users(p.id)}));
}

void approve(const Provider& p, DevIdentityStore& store, const httplib::Request& request,
             httplib::Response& response) {
  const httplib::Params fields = formFields(request);
  const AuthorizationRequest authorization = authorizationOf(fields);
  // The values come back in a form that the browser could have changed, so the checks made for the
  // consent page are repeated before any redirect.
  if (const auto problem = problemWith(p, authorization, store)) {
    sendHtml(response, 400, renderErrorPage(p.displayName, *problem));
    return;
  }
  // Tested before the user is looked up, so that cancelling works without a valid choice of user.
  if (fieldValue(fields, "cancel") == "1") {
    redirectWith(response, authorization, {{"error", "access_denied"}});
    return;
  }
  const std::string userId = fieldValue(fields, "user");
  if (!store.user(p.id, userId)) {
    sendHtml(response, 400,
             renderErrorPage(p.displayName, fmt::format("unknown test user \"{}\"", userId)));
    return;
  }
  // The code is bound to the client, redirect URI and challenge seen here. exchangeToken()
  // compares all three, and takes the user from the binding instead of from the request.
  const std::string code = store.issueCode(
      p.id, {authorization.clientId, authorization.redirectUri, authorization.codeChallenge,
             userId});
  redirectWith(response, authorization, {{"code", code}});
}

// Optional members are left out instead of being sent empty: the scope when the provider reports
// none, and the refresh token when none was issued.
json tokenAnswer(const Provider& p, const IssuedTokens& tokens) {
  json answer = {{"access_token", tokens.accessToken},
                 {"token_type", p.tokenType},
                 {"expires_in", p.accessTokenLifetime}};
  if (!p.scope.empty()) answer["scope"] = p.scope;
  if (!tokens.refreshToken.empty()) answer["refresh_token"] = tokens.refreshToken;
  return answer;
}

// Serves both grants on one path. Checks run from the client to the grant type to the grant
// itself, and each failure answers with an OAuth error code and stops.
void exchangeToken(const Provider& p, DevIdentityStore& store, const httplib::Request& request,
                   httplib::Response& response) {
  const httplib::Params fields = formFields(request);
  const std::string clientId = fieldValue(fields, "client_id");
  // An unknown client is turned away here, before it can use up a code.
  if (!store.hasClient(p.id, clientId)) {
    sendOAuthError(response, 401, "invalid_client", "unknown client_id");
    return;
  }
  std::string grantType = fieldValue(fields, "grant_type");
  // A request that names no grant type is treated as a code exchange.
  if (grantType.empty()) grantType = "authorization_code";

  if (grantType == "authorization_code") {
    const std::string code = fieldValue(fields, "code");
    const std::string verifier = fieldValue(fields, "code_verifier");
    // A request lacking either value is refused before redeemCode(), so the code is not consumed
    // by it.
    if (code.empty() || verifier.empty()) {
      sendOAuthError(response, 400, "invalid_request", "code and code_verifier are required");
      return;
    }
    // Redeeming consumes the code even when the rest of the request is wrong.
    const auto binding = store.redeemCode(p.id, code);
    // The null test has to come first, since the others read the binding. All causes share one
    // answer, which does not tell the client which check failed.
    if (!binding || binding->clientId != clientId ||
        binding->redirectUri != fieldValue(fields, "redirect_uri") ||
        !pkceVerifierMatches(verifier, binding->codeChallenge)) {
      sendOAuthError(response, 400, "invalid_grant",
                     "the code is unknown, used, expired or does not match this request");
      return;
    }
    // The same lifetime goes to the store and into expires_in, so the client is told what the
    // store was given.
    sendOAuthJson(response, 200,
                  tokenAnswer(p, store.issueTokens(p.id, clientId, binding->userId,
                                                   p.accessTokenLifetime, p.issuesRefreshTokens)));
    return;
  }
  // For a provider without refresh tokens this is false, and the request falls through to
  // unsupported_grant_type.
  if (grantType == "refresh_token" && p.issuesRefreshTokens) {
    auto accessToken = store.refreshAccessToken(p.id, clientId, fieldValue(fields, "refresh_token"),
                                                p.accessTokenLifetime);
    if (!accessToken) {
      sendOAuthError(response, 400, "invalid_grant", "the refresh token is not valid");
      return;
    }
    // The empty second value makes tokenAnswer() omit refresh_token: a refresh yields a new access
    // token only.
    sendOAuthJson(response, 200, tokenAnswer(p, {std::move(*accessToken), ""}));
    return;
  }
  sendOAuthError(response, 400, "unsupported_grant_type",
                 fmt::format("grant_type \"{}\" is not supported", grantType));
}

// A token the store cannot revoke gives a 400, so repeating a successful revocation reports an
// error.
void revoke(const Provider& p, DevIdentityStore& store, const httplib::Request& request,
            httplib::Response& response) {
  if (!store.revoke(p.id, fieldValue(formFields(request), "token"))) {
    sendOAuthError(response, 400, "invalid_token", "the token is unknown or already revoked");
    return;
  }
  sendOAuthJson(response, 200, json::object());
}

// From "Authorization: Bearer TOKEN", else from the access_token parameter.
std::string accessTokenOf(const httplib::Request& request) {
  const std::string authorization = request.get_header_value("Authorization");
  constexpr std::string_view kBearer = "bearer ";
  // The scheme is compared without regard to case, but only the header's side is lowered, so
  // kBearer must stay lower-case. "BEARER abc" yields "abc" from position 7, while a header with
  // nothing after the space falls through to the query parameter.
  if (authorization.size() > kBearer.size() &&
      std::equal(kBearer.begin(), kBearer.end(), authorization.begin(),
                 [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
    return authorization.substr(kBearer.size());
  }
  return fieldValue(queryFields(request), "access_token");
}

// Members with an empty value are ones the test user lacks.
json withoutEmpty(json profile) {
  // erase() returns the iterator after the removed member, so the loop advances only when it keeps
  // one. get_ref throws for a value that is not a string, so profiles passed here may hold only
  // strings.
  for (auto it = profile.begin(); it != profile.end();) {
    it = it->get_ref<const std::string&>().empty() ? profile.erase(it) : std::next(it);
  }
  return profile;
}

// Graph answers the comma-separated "fields" (always with "id"), or all it knows.
json graphProfile(const DevUser& user, const std::string& fields) {
  json profile = withoutEmpty(
      {{"id", user.id}, {"name", user.name}, {"email", user.email}, {"gender", user.gender}});
  if (fields.empty()) return profile;
  json selected = {{"id", user.id}};
  for (const auto& [name, value] : profile.items()) {
    // Commas on both sides make this match whole names: with "username,email", the search for
    // ",name," finds nothing while ",email," matches. Requested names the profile lacks are
    // ignored.
    if (("," + fields + ",").find("," + name + ",") != std::string::npos) selected[name] = value;
  }
  return selected;
}

// Each route looks tokens up under its own provider, so the provider has to match as well as the
// token. The two differ in how they report a bad token: a nested error object with 400, or an
// OAuth error with 401.
void registerProfileRoutes(RouteContext& context) {
  DevIdentityStore& store = context.devIdentities;
  context.get("/graph/me", [&store](const httplib::Request& request,
                                     httplib::Response& response) {
    const auto user = store.userOfAccessToken(kFacebookProvider, accessTokenOf(request));
    if (!user) {
      sendJson(response, 400,
               {{"error",
                 {{"message", "Invalid OAuth access token."}, {"type", "OAuthException"},
                  {"code", 190}}}});
      return;
    }
    sendJson(response, 200, graphProfile(*user, fieldValue(queryFields(request), "fields")));
  });
  context.get("/dev/google/userinfo", [&store](const httplib::Request& request,
                                                httplib::Response& response) {
    const auto user = store.userOfAccessToken(kGoogleProvider, accessTokenOf(request));
    if (!user) {
      // HTTP requires a 401 answer to carry this header, and bearer clients read the error code
      // from it.
      response.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
      sendOAuthError(response, 401, "invalid_token", "the access token is not valid");
      return;
    }
    sendJson(response, 200,
             withoutEmpty({{"sub", user->id}, {"name", user->name}, {"email", user->email}}));
  });
}

}  // namespace

// Builds the routes from the provider table, so another provider with the same flow needs only an
// entry there; the profile routes are registered by hand because their answers differ.
void registerDevIdentityRoutes(RouteContext& context) {
  DevIdentityStore& store = context.devIdentities;
  using Handler = void (*)(const Provider&, DevIdentityStore&, const httplib::Request&,
                           httplib::Response&);
  const auto bind = [&store](const Provider& p, Handler handler) {
    // The handlers outlive this call, so what they capture by reference must too: `p` is an
    // element of the static table, and the store has to live as long as the routes do.
    return [&p, &store, handler](const httplib::Request& request, httplib::Response& response) {
      handler(p, store, request, response);
    };
  };
  for (const Provider& p : kProviders) {
    context.get(p.authorizePath, bind(p, showAuthorizePage));
    context.post(p.approvePath, bind(p, approve));
    context.post(p.tokenPath, bind(p, exchangeToken));
    // An empty path means the provider has no revocation endpoint, so none is registered.
    if (!p.revokePath.empty()) context.post(p.revokePath, bind(p, revoke));
  }
  registerProfileRoutes(context);
}

}  // namespace tolvex::sandbox
