#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tolvex::flowtest {

// A request as the local server received it.
struct LocalRequest {
  std::string method;
  std::string target;  // path and query
  std::string body;
};

struct LocalAnswer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

// An HTTP server on 127.0.0.1 and a port of the kernel's choice, for answers
// the sandbox cannot give. The script runs on the server's own threads and may
// block (a test releases it), so two requests can be held in any order.
class LocalHttpServer {
 public:
  using Script = std::function<LocalAnswer(const LocalRequest&)>;

  explicit LocalHttpServer(Script script);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  [[nodiscard]] std::string baseURL() const;
  [[nodiscard]] std::vector<LocalRequest> requests() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A loopback port nothing listens on: a connection to it is refused.
int closedLoopbackPort();

}  // namespace tolvex::flowtest
