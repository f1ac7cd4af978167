#include "sandbox_server.h"

#include "routes.h"
#include "service_protocol.h"

#include <fmt/format.h>

#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tolvex::sandbox {
namespace {

constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

void StoppableHttpServer::stopAtAnyTime() {
  const socket_t listening = svr_sock_.exchange(INVALID_SOCKET);
  if (listening == INVALID_SOCKET) return;
  ::shutdown(listening, SHUT_RDWR);
  ::close(listening);
}

SandboxServer::SandboxServer(AccountStore& accounts, DevIdentityStore& devIdentities,
                             ServerOptions options)
    : log_(*options.log) {
  if (options.recordRequests) recorder_.emplace();

  http_.set_payload_max_length(kMaxBodyBytes);
  // Answers go out as header and body writes: without this each waits for a delayed ACK.
  http_.set_tcp_nodelay(true);
  // An idle keep-alive connection must not hold up a stop for long.
  http_.set_keep_alive_timeout(1);
  http_.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    RequestLog::beginRequest();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http_.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    log_.write(request, response);
  });
  // Whatever failed without an answer of its own (unknown path, oversized
  // body...) still gets the JSON error shape.
  http_.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        sendJson(response, response.status, httpErrorAnswer(response.status));
        return httplib::Server::HandlerResponse::Handled;
      }));
  http_.set_exception_handler(
      [this](const httplib::Request& request, httplib::Response& response, std::exception_ptr e) {
        log_.note(fmt::format("error serving {}: {}", request.method, describe(e)));
        sendJson(response, 500, errorAnswer(500, "internal error"));
      });

  RouteContext context{http_, accounts, devIdentities, recorder_ ? &*recorder_ : nullptr};
  registerAccountRoutes(context);
  registerDevIdentityRoutes(context);
  registerSandboxRoutes(context);
}

int SandboxServer::bind(const std::string& address, int port) {
  const int bound = port == 0 ? http_.bind_to_any_port(address)
                              : (http_.bind_to_port(address, port) ? port : -1);
  if (bound < 0) {
    throw std::runtime_error(fmt::format("cannot listen on {} port {}", address, port));
  }
  return bound;
}

void SandboxServer::run() { http_.listen_after_bind(); }

void SandboxServer::stop() { http_.stopAtAnyTime(); }

}  // namespace tolvex::sandbox
