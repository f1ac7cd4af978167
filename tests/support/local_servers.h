#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nowhere.h"

namespace tolvex::testing {

// Header field names compare without regard to letter case.
bool sameFieldName(const std::string& a, const std::string& b);

// A request as a local test server received it.
struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string query;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header field of that name, compared case-insensitively.
  [[nodiscard]] std::optional<std::string> header(const std::string& name) const;
};

// An HTTP server on 127.0.0.1 and a free port whose answers a test scripts,
// for answers the sandbox cannot give. The script runs on the server's
// threads. One request per connection: each answer closes it. (cpp-httplib's
// server on Linux, a small one on Winsock on Windows: local_servers_windows.cpp.)
class ScriptedServer {
 public:
  struct Answer {
    // A constructor, so that an answer can name only its first fields.
    Answer(int answerStatus = 200, std::string answerBody = {}, std::string answerContentType = "application/json",
           std::vector<std::pair<std::string, std::string>> answerHeaders = {})
        : status(answerStatus), body(std::move(answerBody)), contentType(std::move(answerContentType)),
          headers(std::move(answerHeaders)) {}

    // An answer cut off: its head goes out, then the connection closes
    // before the body, as when a server dies or a link drops mid-answer.
    static Answer droppedConnection() {
      Answer answer(200, R"({"code": 200})");
      answer.dropConnection = true;
      return answer;
    }

    // An answer that trickles in: its head at once, then its body one byte
    // at a time, each after the pause, as from a server on a failing link.
    static Answer trickled(std::string body, std::chrono::milliseconds pause) {
      Answer answer(200, std::move(body));
      answer.bytePause = pause;
      return answer;
    }

    int status;
    std::string body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    bool dropConnection = false;
    std::chrono::milliseconds bytePause{0};
  };
  using Script = std::function<Answer(const ReceivedRequest&)>;

  explicit ScriptedServer(Script script, std::size_t threads = 8);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  [[nodiscard]] int port() const;
  [[nodiscard]] std::string baseURL() const;  // "http://127.0.0.1:PORT"
  [[nodiscard]] std::vector<ReceivedRequest> requests() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// An HTTP server on 127.0.0.1 and a free port that passes each request on to
// a target (the real sandbox) and the target's answer back, except where the
// test's rule answers for it: a service with faults in front of the real one.
class ForwardingProxy {
 public:
  struct Action {
    // The target's answer, as it came.
    static Action passOn() { return {}; }
    // This answer instead; the target never sees the request.
    static Action answer(ScriptedServer::Answer answer) { return {std::move(answer), false}; }
    // Passed on, so the target acts on it, but its answer is lost on the way back.
    static Action passOnThenDrop() { return {std::nullopt, true}; }
    // Runs `then` once the target has answered, before the answer goes on.
    Action& andThen(std::function<void()> then) {
      afterTarget = std::move(then);
      return *this;
    }

    std::optional<ScriptedServer::Answer> instead;
    bool dropAnswer = false;
    std::function<void()> afterTarget = {};
  };
  using Rule = std::function<Action(const ReceivedRequest&)>;
  // A request passed on and what the target answered (status 0: no answer).
  struct Exchange {
    std::string path;
    std::string requestBody;
    int status = 0;
    std::string answerBody;
  };

  ForwardingProxy(std::string targetBaseURL, Rule rule);
  ~ForwardingProxy();
  ForwardingProxy(const ForwardingProxy&) = delete;
  ForwardingProxy& operator=(const ForwardingProxy&) = delete;

  [[nodiscard]] std::string baseURL() const { return server_->baseURL(); }
  [[nodiscard]] std::vector<ReceivedRequest> requests() const { return server_->requests(); }
  // How many requests on the path it received so far.
  [[nodiscard]] std::size_t countOf(const std::string& path) const;
  // What the target was asked and answered, oldest first.
  [[nodiscard]] std::vector<Exchange> exchanges() const;

 private:
  std::string target_;
  Rule rule_;
  mutable std::mutex mutex_;
  std::vector<Exchange> exchanges_;
  std::unique_ptr<ScriptedServer> server_;
};

// A listening socket that completes connections in the kernel and never
// reads or answers: every request to it waits for the client's time-out.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string baseURL() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port nothing listens on: connecting to it is refused.
int refusingPort();

}  // namespace tolvex::testing
