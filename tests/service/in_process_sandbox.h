#pragma once

#include "sandbox.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>

namespace tolvex::sandbox::testing {

// The sandbox, wired as the program wires it, served on a loopback port inside
// the test process, with an in-memory database, the built-in seed and a clock
// the test moves.
class InProcessSandbox {
 public:
  // What a push sender shows to this sandbox, unless it is started with another.
  static constexpr const char* kPushSenderKey = "in-process-push-sender";

  explicit InProcessSandbox(bool recordRequests = false, FrontEndOptions frontEnd = {},
                            ReceiptChecking receiptChecking = {}, std::string pushSenderKey = kPushSenderKey)
      : sandbox_(setup(recordRequests, frontEnd, std::move(receiptChecking), std::move(pushSenderKey))),
        port_(sandbox_.server().bind("127.0.0.1", 0)),
        thread_([this] { sandbox_.server().run(); }),
        client_("127.0.0.1", port_) {}

  ~InProcessSandbox() { stop(); }

  // POSTs `body` as the SDK does: to "PATH?" and without a content type.
  nlohmann::json post(const std::string& path, const std::string& body) {
    const auto result = client_.Post(path + "?", body, "");
    if (!result) return {{"transport error", httplib::to_string(result.error())}};
    return nlohmann::json::parse(result->body);
  }
  nlohmann::json post(const std::string& path, const nlohmann::json& body) {
    return post(path, body.dump());
  }

  httplib::Client& http() { return client_; }
  int port() const { return port_; }
  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  SandboxStores& stores() { return sandbox_.stores(); }
  Database& database() { return stores().database; }
  AccountStore& accounts() { return stores().accounts; }
  DevIdentityStore& devIdentities() { return stores().devIdentities; }
  PromotionStore& promotions() { return stores().promotions; }
  std::int64_t now() const { return now_.load(); }
  void advanceClock(std::int64_t seconds) { now_ += seconds; }

  // Stops serving (every request finished) and returns the request log.
  std::string stopAndTakeLog() {
    stop();
    return log_.str();
  }

 private:
  SandboxSetup setup(bool recordRequests, const FrontEndOptions& frontEnd, ReceiptChecking receiptChecking,
                     std::string pushSenderKey) {
    SandboxSetup made;
    made.clock = [this] { return now_.load(); };
    made.server = {recordRequests, &log_, frontEnd, std::move(receiptChecking), std::move(pushSenderKey)};
    return made;
  }

  void stop() {
    if (!thread_.joinable()) return;
    sandbox_.server().stop();
    thread_.join();
  }

  std::atomic<std::int64_t> now_{systemSeconds()};
  std::ostringstream log_;
  Sandbox sandbox_;
  int port_;
  std::thread thread_;
  httplib::Client client_;
};

}  // namespace tolvex::sandbox::testing
