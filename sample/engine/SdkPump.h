#pragma once

#include <functional>
#include <string>

namespace sample::engine {

// A message of the SDK for a scene object: the method of that name is called
// on the object's components with the text.
struct Message {
  std::string object;
  std::string method;
  std::string text;
};

// What the engine pumps once a frame: the SDK's host. The engine hands it a
// receiver; messages it receives during tick() are delivered by the engine in
// the same update, those that come at any other time in the next one.
class SdkPump {
 public:
  using Receiver = std::function<void(Message)>;

  virtual ~SdkPump() = default;
  virtual void setReceiver(Receiver receiver) = 0;
  // Runs what is due without blocking and hands over the queued messages.
  virtual void tick() = 0;
  // Waits between frames while the SDK's timers and network go on.
  virtual void idle(double seconds) = 0;
  // Seconds on the clock the SDK runs on.
  [[nodiscard]] virtual double now() const = 0;
};

}  // namespace sample::engine
