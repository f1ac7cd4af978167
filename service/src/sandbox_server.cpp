#include "sandbox_server.h"

#include "held_answer.h"
#include "sandbox.h"
#include "routes.h"
#include "service_protocol.h"
#include "support_routes.h"

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <cstring>

namespace tolvex::sandbox {
namespace {

std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

std::string_view reasonPhrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    default: return "Internal Server Error";
  }
}

// One request in, its answer out: what httplib reads and writes instead of a socket.
class MemoryStream final : public httplib::Stream {
 public:
  MemoryStream(std::string_view input, const Peer& peer) : input_(input), peer_(peer) {}

  bool is_readable() const override { return position_ < input_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const std::size_t count = std::min(size, input_.size() - position_);
    std::memcpy(ptr, input_.data() + position_, count);
    position_ += count;
    return static_cast<ssize_t>(count);
  }
  ssize_t write(const char* ptr, size_t size) override {
    output_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = peer_.address;
    port = peer_.port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip.clear();
    port = 0;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

  std::string takeOutput() { return std::move(output_); }

 private:
  std::string_view input_;
  std::size_t position_ = 0;
  const Peer& peer_;
  std::string output_;
};

}  // namespace

// httplib's routing and answer writing, fed one complete request at a time.
class SandboxServer::Router : public httplib::Server {
 public:
  // Whether httplib asks for the connection to close after this answer.
  bool serve(httplib::Stream& stream, bool close) {
    bool closed = false;
    process_request(stream, close, closed, {});
    return closed;
  }
};

SandboxServer::SandboxServer(SandboxStores& stores, ServerOptions options)
    : router_(std::make_unique<Router>()),
      log_(*options.log),
      frontEnd_(
          options.frontEnd,
          [this](HttpRequest&& request, const Peer& peer) {
            return answer(std::move(request), peer);
          },
          [this](const HttpRequest& request, int status) { return refusal(request, status); }) {
  if (options.recordRequests) recorder_.emplace();
  Router& http = *router_;
  // The front end already holds bodies to this; kept so a route can never read more.
  http.set_payload_max_length(options.frontEnd.limits.maxBodyBytes);
  // Advertised in answers; the front end keeps connections open this long.
  http.set_keep_alive_timeout(
      std::chrono::duration_cast<std::chrono::seconds>(options.frontEnd.idleTimeout).count());
  http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    RequestLog::beginRequest();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    log_.write(request, response);
  });
  // Whatever failed without an answer of its own (unknown path, oversized
  // body...) still gets the JSON error shape.
  http.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request& request, httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        sendJson(response, response.status, httpErrorAnswer(request.path, response.status));
        return httplib::Server::HandlerResponse::Handled;
      }));
  http.set_exception_handler(
      [this](const httplib::Request& request, httplib::Response& response, std::exception_ptr e) {
        log_.note(fmt::format("error serving {}: {}", request.method, describe(e)));
        sendJson(response, 500, errorAnswer(500, "internal error"));
      });

  RouteContext context{http,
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

SandboxServer::~SandboxServer() = default;

int SandboxServer::bind(const std::string& address, int port) {
  return frontEnd_.bind(address, port);
}

void SandboxServer::run() { frontEnd_.run(); }

void SandboxServer::stop() { frontEnd_.stop(); }

HttpAnswer SandboxServer::answer(HttpRequest&& request, const Peer& peer) {
  const std::string message = request.serialize();
  MemoryStream stream(message, peer);
  const bool close = router_->serve(stream, !request.keepAlive) || !request.keepAlive;
  HttpAnswer answer{stream.takeOutput(), close, takeHeldAnswer()};
  if (answer.hold) answer.hold->request = std::move(request);
  return answer;
}

std::string SandboxServer::refusal(const HttpRequest& request, int status) {
  log_.refused(request.method, request.path(), status);
  const std::string body = httpErrorAnswer(request.path(), status).dump();
  return fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: application/json; charset=utf-8\r\n"
      "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
      status, reasonPhrase(status), body.size(), body);
}

}  // namespace tolvex::sandbox
