// The profiles an access token opens: Google's userinfo (OpenID Connect Core
// section 5.3, errors as RFC 6750 section 3 has them) and Facebook Graph's
// "/me" (errors in Graph's own form).
#include "dev_identity_endpoints.h"
#include "oauth_rules.h"

#include <fmt/format.h>

namespace tolvex::sandbox {
namespace {

constexpr std::string_view kRealm = "tolvex-sandbox";

// The access token of the request (RFC 6750 section 2): in the Authorization
// header, the form body of a POST, or the query, in one of them only. None
// when the request carries none.
std::optional<std::string> presentedAccessToken(const HttpRequest& request) {
  std::vector<std::string> tokens;
  const auto authorizations = headerValues(request, "Authorization");
  for (const std::string_view authorization : authorizations) {
    const auto token = bearerToken(authorization);
    if (!token) refuse(401, "invalid_token", "the Authorization header holds no Bearer token");
    tokens.push_back(*token);
  }
  const auto contentTypes = headerValues(request, "Content-Type");
  const bool formBody = request.method == "POST" && contentTypes.size() == 1 &&
                        isFormMediaType(contentTypes.front());
  for (const UrlFields& fields : {parseUrlEncoded(queryOf(request.target)),
                                  formBody ? parseUrlEncoded(request.body) : UrlFields()}) {
    const auto [first, last] = fields.equal_range("access_token");
    for (auto it = first; it != last; ++it) tokens.push_back(it->second);
  }
  if (tokens.size() > 1) {
    refuse(400, "invalid_request", "the access token is sent in one way only, and once");
  }
  if (tokens.empty() || tokens.front().empty()) return std::nullopt;
  return tokens.front();
}

RouteAnswer bearerRefusal(const OAuthRefusal& refusal, bool carriedToken) {
  RouteAnswer answer = oauthErrorAnswer(refusal);
  // A request without any token learns only how to authenticate (RFC 6750 section 3.1).
  answer.headers.emplace_back(
      "WWW-Authenticate",
      carriedToken ? fmt::format("Bearer realm=\"{}\", error=\"{}\", error_description=\"{}\"",
                                 kRealm, refusal.error, refusal.description)
                   : fmt::format("Bearer realm=\"{}\"", kRealm));
  return answer;
}

// Members with an empty value are ones the test user lacks.
nlohmann::json withoutEmpty(nlohmann::json profile) {
  for (auto it = profile.begin(); it != profile.end();) {
    it = it->get_ref<const std::string&>().empty() ? profile.erase(it) : std::next(it);
  }
  return profile;
}

// Graph answers the comma-separated "fields" (always with "id"), or all it knows.
nlohmann::json graphProfile(const DevUser& user, const std::string& fields) {
  nlohmann::json profile = withoutEmpty(
      {{"id", user.id}, {"name", user.name}, {"email", user.email}, {"gender", user.gender}});
  if (fields.empty()) return profile;
  nlohmann::json selected = {{"id", user.id}};
  for (const auto& [name, value] : profile.items()) {
    if (("," + fields + ",").find("," + name + ",") != std::string::npos) selected[name] = value;
  }
  return selected;
}

}  // namespace

RouteAnswer userInfoEndpoint(const DevProvider& p, DevIdentityStore& store,
                             const HttpRequest& request) {
  bool carriedToken = true;
  try {
    const auto token = presentedAccessToken(request);
    carriedToken = token.has_value();
    if (!token) refuse(401, "invalid_token", "the request carries no access token");
    const auto user = store.userOfAccessToken(p.id, *token);
    if (!user) refuse(401, "invalid_token", "the access token is unknown, expired or revoked");
    return oauthJsonAnswer(
        200, withoutEmpty({{"sub", user->id}, {"name", user->name}, {"email", user->email}}));
  } catch (const OAuthRefusal& refusal) {
    return bearerRefusal(refusal, carriedToken);
  }
}

RouteAnswer graphMe(DevIdentityStore& store, const HttpRequest& request) {
  std::optional<DevUser> user;
  try {
    if (const auto token = presentedAccessToken(request)) {
      user = store.userOfAccessToken(kFacebookProvider, *token);
    }
  } catch (const OAuthRefusal&) {
    // Graph tells every unusable token the same way.
  }
  if (!user) {
    return oauthJsonAnswer(400, {{"error",
                                  {{"message", "Invalid OAuth access token."},
                                   {"type", "OAuthException"},
                                   {"code", 190}}}});
  }
  return oauthJsonAnswer(200, graphProfile(*user, fieldValue(parseUrlEncoded(queryOf(request.target)),
                                                             "fields")));
}

}  // namespace tolvex::sandbox
