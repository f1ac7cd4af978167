#include "sandbox_server.h"

#include "routes.h"
#include "sandbox.h"
#include "service_protocol.h"
#include "support_routes.h"
#include "url_encoded.h"

#include <fmt/format.h>

namespace tolvex::sandbox {
SandboxServer::SandboxServer(SandboxStores& stores, ServerOptions options)
    : keepAlive_(std::chrono::duration_cast<std::chrono::seconds>(options.frontEnd.idleTimeout)),
      log_(*options.log),
      frontEnd_(
          options.frontEnd,
          [this](HttpRequest&& request, const Peer&) { return answer(std::move(request)); },
          [this](const HttpRequest& request, int status) { return refusal(request, status); }) {
  if (options.recordRequests) recorder_.emplace();
  RouteContext context{routes_,
                       stores.database,
                       stores.accounts,
                       stores.devIdentities,
                       stores.promotions,
                       stores.agreements,
                       stores.purchases,
                       stores.pushes,
                       recorder_ ? &*recorder_ : nullptr};
  registerAccountRoutes(context);
  registerContentPageRoutes(context);
  registerDevIdentityRoutes(context);
  registerPromotionRoutes(context);
  registerPushRoutes(context, options.pushSenderKey);
  registerStoreRoutes(context, options.store);
  registerSupportRoutes(context);
  registerSandboxRoutes(context);
}

// Defined here, where Router is complete, because unique_ptr needs the full type to delete it.
// Members are destroyed in reverse order of declaration, so the front end goes before the router
// and log that its callbacks use.
SandboxServer::~SandboxServer() = default;

int SandboxServer::bind(const std::string& address, int port) {
  return frontEnd_.bind(address, port);
}

void SandboxServer::run() { frontEnd_.run(); }

void SandboxServer::stop() { frontEnd_.stop(); }

RouteAnswer SandboxServer::route(const HttpRequest& request, std::string_view path) {
  const Route* route = routes_.find(request.method, path);
  if (!route) return jsonAnswer(404, httpErrorAnswer(path, 404));
  try {
    return (*route)(request);
  } catch (const std::exception& e) {
    log_.note(fmt::format("error serving {}: {}", request.method, e.what()));
  } catch (...) {
    log_.note(fmt::format("error serving {}: unknown exception", request.method));
  }
  return jsonAnswer(500, errorAnswer(500, "internal error"));
}

HttpAnswer SandboxServer::answer(HttpRequest&& request) {
  const auto start = std::chrono::steady_clock::now();
  const std::string path = decodePercentEncoded(request.path());
  RouteAnswer answered = route(request, path);
  const bool close = !request.keepAlive;
  HttpAnswer answer{answerBytes(answered, request, close, keepAlive_), close, std::nullopt};
  log_.write(request.method, path, answered.status, std::chrono::steady_clock::now() - start,
             answered.loggedParameters ? std::move(*answered.loggedParameters) : maskedParameters(request));
  if (answered.hold) {
    answer.hold = HttpAnswer::Hold{answered.hold->duration, std::move(answered.hold->onHeld), std::move(request)};
  }
  return answer;
}

std::string SandboxServer::refusal(const HttpRequest& request, int status) {
  log_.refused(request.method, request.path(), status);
  return answerBytes(jsonAnswer(status, httpErrorAnswer(request.path(), status)), request, true, keepAlive_);
}

}  // namespace tolvex::sandbox
