#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolvex/desktop/stored_sign_in.h"
#include "tolvex/common/warn.h"
#include "tolvex/platform/http_exchange.h"
#include "tolvex/platform/keychain_store.h"
#include "tolvex/platform/run_loop.h"

namespace tolvex::desktop {

// A device on the sandbox's push channel (push_channel_protocol.h): it
// registers this installation, which keeps its token between runs (the
// keychain item "push.channel"), then holds a long poll open on the run loop
// and hands over each push it brings. An exchange that fails or answers
// garbage is tried again after a wait that doubles up to a limit, and goes
// on doubling until a poll comes through (a registration that works does not
// end the outage); a poll the channel refuses for its token registers anew,
// and an empty answer that came at once (a channel that does not hold) is
// followed by a pause. The waits are the loop's timers.
class PushChannel {
 public:
  struct Settings {
    std::string baseURL;  // {baseURL}/register, {baseURL}/poll
    double firstRetrySeconds = 1;
    double maxRetrySeconds = 60;
    // An empty answer sooner than this comes from a channel that does not
    // hold its polls: the next one waits as long, so the loop does not spin.
    double shortestHoldSeconds = 1;
  };
  struct Handlers {
    std::function<void(const std::vector<std::uint8_t>& token)> token;
    std::function<void(const nlohmann::ordered_json& payload)> push;
  };

  // `http` must allow an exchange longer than the channel's hold of a poll.
  // `warn` hears once per outage why the channel cannot be reached.
  PushChannel(platform::RunLoop& loop, platform::HttpExchange& http, platform::KeychainStore& keychain,
              Settings settings, common::Warn warn);
  ~PushChannel();
  PushChannel(const PushChannel&) = delete;
  PushChannel& operator=(const PushChannel&) = delete;

  // Connects once; a later call hands the token over again when there is one.
  void start(Handlers handlers);

 private:
  void registerDevice();
  void registered(const platform::HttpExchangeResponse& response);
  void poll();
  void polled(const platform::HttpExchangeResponse& response);
  // Waits, then runs the step again; the wait grows with every failure in a row.
  void retry(void (PushChannel::*step)(), const std::string& why);
  void later(double seconds, void (PushChannel::*step)());
  template <typename Handler>
  std::function<void(const platform::HttpExchangeResponse&)> whileAlive(Handler handler);

  platform::RunLoop& loop_;
  platform::HttpExchange& http_;
  StoredSignIn stored_;
  Settings settings_;
  common::Warn warn_;
  Handlers handlers_;
  bool started_ = false;
  std::string installation_;
  // The token this installation last had, sent again when it registers.
  std::optional<std::string> knownToken_;
  // The stored item could not be read: nothing is saved over it this run.
  bool keepStoredItem_ = false;
  std::optional<std::vector<std::uint8_t>> token_;
  std::int64_t cursor_ = 0;
  int failures_ = 0;
  std::chrono::steady_clock::time_point pollStarted_;
  std::optional<platform::TimerId> retryTimer_;
  // Exchanges and timers still out when this goes find it expired.
  std::shared_ptr<PushChannel*> self_;
};

}  // namespace tolvex::desktop
