#pragma once

#include "SdkPump.h"

namespace sample::engine {

// The SDK's host through its C API: the message handler, tolvex_host_tick
// once a frame and tolvex_host_run_for between frames. The host C API has one
// handler; this pump holds it while it lives.
class TolvexHostPump final : public SdkPump {
 public:
  TolvexHostPump();
  ~TolvexHostPump() override;
  TolvexHostPump(const TolvexHostPump&) = delete;
  TolvexHostPump& operator=(const TolvexHostPump&) = delete;

  void setReceiver(Receiver receiver) override { receiver_ = std::move(receiver); }
  void tick() override;
  void idle(double seconds) override;
  [[nodiscard]] double now() const override;

 private:
  static void onMessage(const char* object, const char* method, const char* text, void* context);

  Receiver receiver_;
};

}  // namespace sample::engine
