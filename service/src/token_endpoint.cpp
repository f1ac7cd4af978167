// The token endpoint: the authorization code grant with PKCE and the refresh
// token grant. Every refusal is an OAuth error answer (RFC 6749 section 5.2).
#include "dev_identity_endpoints.h"
#include "oauth_rules.h"

#include <fmt/format.h>

namespace tolvex::sandbox {
namespace {

std::string required(const UrlFields& form, const char* name) {
  std::string value = fieldValue(form, name);
  if (value.empty()) refuse(400, "invalid_request", fmt::format("{} is missing", name));
  return value;
}

nlohmann::json tokenBody(const DevProvider& p, const std::string& accessToken,
                         const std::string& scope) {
  nlohmann::json body = {{"access_token", accessToken},
                         {"token_type", p.tokenType},
                         {"expires_in", p.accessTokenLifetime}};
  // Empty only for a grant stored before scopes were kept.
  if (!scope.empty()) body["scope"] = scope;
  return body;
}

nlohmann::json codeGrant(const DevProvider& p, DevIdentityStore& store, const UrlFields& form,
                         const std::optional<std::string>& client) {
  // A public client names itself (RFC 6749 section 4.1.3).
  if (!client) refuse(401, "invalid_client", "the request names no client");
  const std::string code = required(form, "code");
  const std::string redirectUri = required(form, "redirect_uri");
  const std::string verifier = required(form, "code_verifier");
  // Redeeming consumes the code even when the rest of the request is wrong.
  const auto redeemed = store.redeemCode(p.id, code);
  if (!redeemed || redeemed->binding.clientId != *client ||
      redeemed->binding.redirectUri != redirectUri ||
      !pkceVerifierMatches(verifier, redeemed->binding.codeChallenge)) {
    refuse(400, "invalid_grant",
           "the code is unknown, used, expired or does not match this request");
  }
  const Grant grant{redeemed->grantId, *client, redeemed->binding.userId, redeemed->binding.scope};
  const IssuedTokens tokens = store.issueTokens(p.id, grant, p.accessTokenLifetime);
  nlohmann::json body = tokenBody(p, tokens.accessToken, grant.scope);
  body["refresh_token"] = tokens.refreshToken;
  return body;
}

nlohmann::json refreshGrant(const DevProvider& p, DevIdentityStore& store, const UrlFields& form,
                            const std::optional<std::string>& client) {
  const std::string refreshToken = required(form, "refresh_token");
  // A public client need not name itself: the token tells whose it is (RFC 6749 section 6).
  auto grant = store.grantOfRefreshToken(p.id, refreshToken);
  if (!grant || (client && *client != grant->clientId)) {
    refuse(400, "invalid_grant", "the refresh token is unknown, revoked or another client's");
  }
  if (const std::string scope = fieldValue(form, "scope"); !scope.empty()) {
    if (!scopeWithin(scope, grant->scope)) {
      refuse(400, "invalid_scope", "scope must be the granted scope or a part of it");
    }
    grant->scope = scope;
  }
  return tokenBody(p, store.issueAccessToken(p.id, *grant, p.accessTokenLifetime), grant->scope);
}

}  // namespace

RouteAnswer tokenEndpoint(const DevProvider& p, DevIdentityStore& store,
                          const HttpRequest& request) {
  try {
    const UrlFields form = oauthForm(request);
    const std::string grantType = required(form, "grant_type");
    if (grantType != "authorization_code" && grantType != "refresh_token") {
      refuse(400, "unsupported_grant_type",
             fmt::format("grant_type \"{}\" is not supported", grantType));
    }
    const auto client = requestingClient(request, form, store, p.id);
    return oauthJsonAnswer(200, grantType == "authorization_code"
                                    ? codeGrant(p, store, form, client)
                                    : refreshGrant(p, store, form, client));
  } catch (const OAuthRefusal& refusal) {
    return oauthErrorAnswer(refusal);
  }
}

}  // namespace tolvex::sandbox
