// Serves the development providers' endpoints through httplib: each request is
// handed over as the parsed request and its answer written back unchanged.
#include "dev_identity_endpoints.h"
#include "request_log.h"
#include "routes.h"

#include <algorithm>

namespace tolvex::sandbox {
namespace {

HttpRequest parsedRequest(const httplib::Request& request, std::string body) {
  HttpRequest parsed;
  parsed.method = request.method;
  parsed.target = request.target;
  parsed.version = request.version;
  for (const auto& [name, value] : request.headers) {
    // httplib adds the peer's and its own address as headers.
    if (!name.starts_with("REMOTE_") && !name.starts_with("LOCAL_")) {
      parsed.headers.emplace_back(name, value);
    }
  }
  parsed.body = std::move(body);
  return parsed;
}

void write(RouteAnswer answer, httplib::Response& response) {
  response.status = answer.status;
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  if (!answer.contentType.empty()) response.set_content(std::move(answer.body), answer.contentType);
}

using Serve = std::function<RouteAnswer(const HttpRequest&)>;

// What answers `method` on the endpoint's path; empty when it is not served here.
Serve serving(const DevEndpoint& endpoint, std::string_view method) {
  if (std::find(endpoint.methods.begin(), endpoint.methods.end(), method) != endpoint.methods.end()) {
    return endpoint.serve;
  }
  if (!endpoint.refuseMethod) return {};
  return [refuse = endpoint.refuseMethod](const HttpRequest&) { return refuse(); };
}

httplib::Server::Handler withoutBody(Serve serve) {
  return [serve = std::move(serve)](const httplib::Request& request, httplib::Response& response) {
    write(serve(parsedRequest(request, "")), response);
  };
}

void registerEndpoint(RouteContext& context, const DevEndpoint& endpoint) {
  if (Serve serve = serving(endpoint, "GET")) context.get(endpoint.path, withoutBody(serve));
  if (Serve serve = serving(endpoint, "POST")) {
    context.postWithBody(endpoint.path, [serve](const httplib::Request& request, std::string body,
                                                httplib::Response& response) {
      RequestLog::attachBody(body);
      write(serve(parsedRequest(request, std::move(body))), response);
    });
  }
  // No endpoint serves these: they are only refused, and touch no data.
  const std::string pattern = exactPath(endpoint.path);
  if (Serve serve = serving(endpoint, "PUT")) context.server.Put(pattern, withoutBody(serve));
  if (Serve serve = serving(endpoint, "PATCH")) context.server.Patch(pattern, withoutBody(serve));
  if (Serve serve = serving(endpoint, "DELETE")) context.server.Delete(pattern, withoutBody(serve));
  if (Serve serve = serving(endpoint, "OPTIONS")) {
    context.server.Options(pattern, withoutBody(serve));
  }
}

}  // namespace

void registerDevIdentityRoutes(RouteContext& context) {
  for (const DevEndpoint& endpoint : devIdentityEndpoints(context.devIdentities)) {
    registerEndpoint(context, endpoint);
  }
}

}  // namespace tolvex::sandbox
