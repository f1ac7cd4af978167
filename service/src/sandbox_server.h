#pragma once

#include "http_front_end.h"
#include "receipt_checking.h"
#include "request_log.h"
#include "request_recorder.h"
#include "route_table.h"

#include <iostream>
#include <optional>
#include <ostream>
#include <string>

namespace tolvex::sandbox {

struct SandboxStores;

struct ServerOptions {
  bool recordRequests = false;
  std::ostream* log = &std::cerr;  // one line per request
  FrontEndOptions frontEnd;
  // The sandbox store's key and catalog, for the receipt check.
  ReceiptChecking store = {};
  // What a push sender must show; empty: POST /dev/push is off.
  std::string pushSenderKey = {};
};

// The sandbox's HTTP server: the front end owns the sockets and parses each
// request once; the route table hands it, as parsed, to the route of its
// method and path, and the answer goes back to the front end whole.
class SandboxServer {
 public:
  SandboxServer(SandboxStores& stores, ServerOptions options);
  SandboxServer(const SandboxServer&) = delete;
  SandboxServer& operator=(const SandboxServer&) = delete;
  ~SandboxServer();

  // Port 0 picks a free port. Returns the bound port; throws std::runtime_error.
  int bind(const std::string& address, int port);
  // Serves until stop(); may be called from another thread or before run().
  void run();
  void stop();

  // Answers one complete request as run() does, without a socket.
  HttpAnswer answer(HttpRequest&& request);

 private:
  RouteAnswer route(const HttpRequest& request, std::string_view path);
  std::string refusal(const HttpRequest& request, int status);

  RouteTable routes_;
  std::chrono::seconds keepAlive_;
  RequestLog log_;
  std::optional<RequestRecorder> recorder_;
  HttpFrontEnd frontEnd_;
};

}  // namespace tolvex::sandbox
