// Token revocation (RFC 7009): a client ends a grant of its own; a token that
// is unknown, expired or already revoked is no error.
#include "dev_identity_endpoints.h"

namespace tolvex::sandbox {

RouteAnswer revocationEndpoint(const DevProvider& p, DevIdentityStore& store,
                               const HttpRequest& request) {
  try {
    const UrlFields form = oauthForm(request);
    const auto client = requestingClient(request, form, store, p.id);
    if (!client) refuse(401, "invalid_client", "the request names no client");
    const std::string token = fieldValue(form, "token");
    if (token.empty()) refuse(400, "invalid_request", "token is missing");
    // Any token_type_hint will do: both kinds of token are looked for.
    if (const auto grant = store.grantOfToken(p.id, token)) {
      if (grant->clientId != *client) {
        refuse(400, "invalid_grant", "the token was issued to another client");
      }
      store.revokeGrant(p.id, grant->id);
    }
    return oauthJsonAnswer(200, nlohmann::json::object());
  } catch (const OAuthRefusal& refusal) {
    return oauthErrorAnswer(refusal);
  }
}

}  // namespace tolvex::sandbox
