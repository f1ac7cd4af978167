// The development providers' endpoints in the route table: each takes the
// request as parsed and answers it whole.
#include "dev_identity_endpoints.h"
#include "routes.h"

#include <algorithm>

namespace tolvex::sandbox {
namespace {

bool serves(const DevEndpoint& endpoint, std::string_view method) {
  return std::find(endpoint.methods.begin(), endpoint.methods.end(), method) != endpoint.methods.end();
}

void registerEndpoint(RouteContext& context, const DevEndpoint& endpoint) {
  if (serves(endpoint, "GET")) context.get(endpoint.path, endpoint.serve);
  if (serves(endpoint, "POST")) context.post(endpoint.path, endpoint.serve);
  // Every other method is only refused, and touches no data.
  if (endpoint.refuseMethod) {
    context.routes.addFallback(endpoint.path,
                               [refuse = endpoint.refuseMethod](const HttpRequest&) { return refuse(); });
  }
}

}  // namespace

void registerDevIdentityRoutes(RouteContext& context) {
  for (const DevEndpoint& endpoint : devIdentityEndpoints(context.devIdentities)) {
    registerEndpoint(context, endpoint);
  }
}

}  // namespace tolvex::sandbox
