#pragma once

#include "account_store.h"
#include "database.h"
#include "dev_identity_store.h"
#include "promotion_store.h"
#include "sandbox_server.h"
#include "seed.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>

namespace tolvex::sandbox::testing {

// The sandbox library served on a loopback port inside the test process, with
// an in-memory database, the built-in seed and a clock the test moves.
class InProcessSandbox {
 public:
  // What a push sender shows to this sandbox, unless it is started with another.
  static constexpr const char* kPushSenderKey = "in-process-push-sender";

  explicit InProcessSandbox(bool recordRequests = false, FrontEndOptions frontEnd = {},
                            ReceiptChecking receiptChecking = {}, std::string pushSenderKey = kPushSenderKey)
      : accounts_(db_, [this] { return now_.load(); }),
        devIdentities_(db_, [this] { return now_.load(); }),
        promotions_(db_, [this] { return now_.load(); }),
        server_(db_, accounts_, devIdentities_, promotions_,
                {recordRequests, &log_, frontEnd, std::move(receiptChecking), std::move(pushSenderKey)}),
        port_(server_.bind("127.0.0.1", 0)),
        thread_([this] { server_.run(); }),
        client_("127.0.0.1", port_) {
    applySeed(builtInSeed(), accounts_, devIdentities_, promotions_);
  }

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
  Database& database() { return db_; }
  AccountStore& accounts() { return accounts_; }
  DevIdentityStore& devIdentities() { return devIdentities_; }
  PromotionStore& promotions() { return promotions_; }
  std::int64_t now() const { return now_.load(); }
  void advanceClock(std::int64_t seconds) { now_ += seconds; }

  // Stops serving (every request finished) and returns the request log.
  std::string stopAndTakeLog() {
    stop();
    return log_.str();
  }

 private:
  void stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }

  std::atomic<std::int64_t> now_{systemSeconds()};
  Database db_{":memory:"};
  AccountStore accounts_;
  DevIdentityStore devIdentities_;
  PromotionStore promotions_;
  std::ostringstream log_;
  SandboxServer server_;
  int port_;
  std::thread thread_;
  httplib::Client client_;
};

}  // namespace tolvex::sandbox::testing
