#pragma once

#include "dev_identity_store.h"
#include "dev_providers.h"
#include "oauth_http.h"

#include <functional>
#include <string_view>
#include <vector>

// The development providers' endpoints: OAuth 2.0 authorization code with
// PKCE for native apps (RFC 6749, 7636, 8252), revocation (RFC 7009) and the
// profile APIs, each a function of the parsed request.
namespace tolvex::sandbox {

// The authorization page (GET): a consent page listing the test users, an
// error page when the client or its redirect cannot be trusted, otherwise a
// redirect carrying the error (RFC 6749 section 4.1.2.1).
RouteAnswer authorizationPage(const DevProvider& provider, DevIdentityStore& store,
                              const HttpRequest& request);
// What the consent page posts: a redirect with a code, or with access_denied on cancel.
RouteAnswer approval(const DevProvider& provider, DevIdentityStore& store,
                     const HttpRequest& request);
// The authorization code and refresh token grants (RFC 6749 sections 4.1.3, 6).
RouteAnswer tokenEndpoint(const DevProvider& provider, DevIdentityStore& store,
                          const HttpRequest& request);
// RFC 7009: ends the grant of a token of the requesting client.
RouteAnswer revocationEndpoint(const DevProvider& provider, DevIdentityStore& store,
                               const HttpRequest& request);
// The profile of an access token's user (OpenID Connect Core section 5.3), GET or POST.
RouteAnswer userInfoEndpoint(const DevProvider& provider, DevIdentityStore& store,
                             const HttpRequest& request);
// Facebook Graph's "/me" in Graph's own form: the requested "fields" the user has.
RouteAnswer graphMe(DevIdentityStore& store, const HttpRequest& request);

// One path of the providers and the methods it serves. `refuseMethod`, when
// set, answers every other method (405); otherwise those are not served here.
struct DevEndpoint {
  std::string_view path;
  std::vector<std::string_view> methods;
  std::function<RouteAnswer(const HttpRequest&)> serve;
  std::function<RouteAnswer()> refuseMethod;
};

std::vector<DevEndpoint> devIdentityEndpoints(DevIdentityStore& store);

}  // namespace tolvex::sandbox
