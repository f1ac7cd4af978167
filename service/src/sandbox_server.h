#pragma once

#include "account_store.h"
#include "dev_identity_store.h"
#include "request_log.h"
#include "request_recorder.h"

#include <httplib.h>

#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace tolvex::sandbox {

struct ServerOptions {
  bool recordRequests = false;
  std::ostream* log = &std::cerr;  // one line per request
};

// httplib ignores stop() until its accept loop runs; closing the listening
// socket directly also covers a stop that comes first.
class StoppableHttpServer : public httplib::Server {
 public:
  void stopAtAnyTime();
};

// The HTTP front of the sandbox: every route group on one httplib server.
class SandboxServer {
 public:
  SandboxServer(AccountStore& accounts, DevIdentityStore& devIdentities, ServerOptions options);
  SandboxServer(const SandboxServer&) = delete;
  SandboxServer& operator=(const SandboxServer&) = delete;

  // Port 0 picks a free port. Returns the bound port; throws std::runtime_error.
  int bind(const std::string& address, int port);
  // Serves until stop(); may be called from another thread or before run().
  void run();
  void stop();

 private:
  StoppableHttpServer http_;
  RequestLog log_;
  std::optional<RequestRecorder> recorder_;
};

}  // namespace tolvex::sandbox
