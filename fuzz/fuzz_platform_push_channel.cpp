// Arbitrary answers of the push channel, read on their own and played to the
// desktop host's channel client in turn: a registration hands over a token
// of 32 bytes, a delivery only objects that are newer than its cursor, and
// whatever comes the client keeps asking, never more than one exchange at a time.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_platform.h"
#include "tolvex/desktop/push_channel.h"
#include "tolvex/desktop/push_channel_protocol.h"
#include "tolvex/linux/poll_run_loop.h"

namespace {

using tolvex::fuzzing::MemoryKeychain;
using tolvex::fuzzing::require;
namespace platform = tolvex::platform;

// Keeps the client's exchanges until the fuzzer answers them.
class HeldHttp final : public platform::HttpExchange {
 public:
  void send(platform::HttpExchangeRequest request,
            std::function<void(const platform::HttpExchangeResponse&)> done) override {
    waiting.push_back({std::move(request), std::move(done)});
  }
  struct Waiting {
    platform::HttpExchangeRequest request;
    std::function<void(const platform::HttpExchangeResponse&)> done;
  };
  std::deque<Waiting> waiting;
};

platform::HttpExchangeResponse takeResponse(FuzzedDataProvider& input) {
  platform::HttpExchangeResponse response;
  const auto flags = input.ConsumeIntegral<std::uint8_t>();
  response.connected = (flags & 1U) == 0;
  response.status = (flags & 2U) == 0 ? 200 : (flags & 4U) == 0 ? 404 : input.ConsumeIntegralInRange<long>(0, 599);
  response.body = input.ConsumeRandomLengthString();
  return response;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::int64_t after = input.ConsumeIntegralInRange<std::int64_t>(0, 1000);
  {
    const std::string body = input.ConsumeRandomLengthString();
    if (const auto registration = tolvex::desktop::readRegistrationAnswer(body)) {
      require(registration->token.size() == tolvex::desktop::kPushTokenBytes, "a token has 32 bytes");
      require(registration->cursor >= 0, "a cursor is never negative");
    }
    if (const auto delivery = tolvex::desktop::readPollAnswer(body, after)) {
      require(delivery->cursor >= after, "a delivery never goes back");
      for (const auto& payload : delivery->payloads) require(payload.is_object(), "a push is an object");
    }
  }

  tolvex::linux_host::PollRunLoop loop(tolvex::linux_host::PollRunLoop::ClockMode::simulated);
  MemoryKeychain keychain;
  HeldHttp http;
  std::vector<std::vector<std::uint8_t>> tokens;
  std::size_t pushes = 0;
  {
    // No waits: retries and pauses run on the real clock.
    tolvex::desktop::PushChannel channel(loop, http, keychain, {"http://127.0.0.1:9/dev/push", 0, 0, 0}, {});
    channel.start({[&tokens](const std::vector<std::uint8_t>& token) { tokens.push_back(token); },
                   [&pushes](const nlohmann::ordered_json& payload) {
                     require(payload.is_object(), "only objects are handed over");
                     ++pushes;
                   }});
    while (input.remaining_bytes() > 0) {
      for (int turn = 0; http.waiting.empty() && turn < 4; ++turn) loop.runOnce(0);
      require(http.waiting.size() == 1, "exactly one exchange is out at a time");
      auto next = std::move(http.waiting.front());
      http.waiting.pop_front();
      next.done(takeResponse(input));
    }
  }
  for (const auto& token : tokens) require(token.size() == tolvex::desktop::kPushTokenBytes, "tokens have 32 bytes");
  return 0;
}
