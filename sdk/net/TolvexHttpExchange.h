#pragma once

#include <functional>

#include "net/TolvexNetwork.h"
#include "tolvex/platform/http_exchange.h"

namespace tolvex::net {

// platform::HttpExchange on the SDK's HTTP engine: the transfers run on
// the run loop of the host installed with tolvex::installRuntime, so the
// answers arrive on the thread that pumps it. It writes no log lines: the
// sign-in clients send codes, verifiers and tokens through it.
class EngineHttpExchange final : public platform::HttpExchange {
 public:
  explicit EngineHttpExchange(double timeoutSeconds = TolvexNetwork::kDefaultTimeoutSeconds);

  void send(platform::HttpExchangeRequest request,
            std::function<void(const platform::HttpExchangeResponse&)> done) override;

 private:
  double timeoutSeconds_;
};

}  // namespace tolvex::net
