/*
 * Forwards the SDK host's C message callback to the engine's receiver and passes ticks and waits
 * on to the host.
 */
#include "TolvexHostPump.h"

#include <chrono>

#include "tolvex/tolvex_host.h"

namespace sample::engine {

TolvexHostPump::TolvexHostPump() { tolvex_host_set_message_handler(&TolvexHostPump::onMessage, this); }

TolvexHostPump::~TolvexHostPump() { tolvex_host_set_message_handler(nullptr, nullptr); }

// Static because a C callback carries no this; the constructor passes the pump as context.
void TolvexHostPump::onMessage(const char* object, const char* method, const char* text, void* context) {
  auto* pump = static_cast<TolvexHostPump*>(context);
  // Without a receiver the message is dropped; null strings become empty ones, since std::string
  // cannot be built from null.
  if (pump->receiver_) pump->receiver_(Message{object ? object : "", method ? method : "", text ? text : ""});
}

void TolvexHostPump::tick() { tolvex_host_tick(); }

void TolvexHostPump::idle(double seconds) { tolvex_host_run_for(seconds); }

double TolvexHostPump::now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace sample::engine
