#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace sample::engine {

class Engine;
class GameObject;
class Gui;

// A behaviour on a scene object, found on it by its class name. start() runs
// before the component's first update; update() and onGui() every frame.
// Messages reach the methods a component has registered by name.
class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  [[nodiscard]] virtual std::string_view className() const = 0;
  virtual void start() {}
  virtual void update() {}
  virtual void onGui(Gui& /*gui*/) {}

  // Calls the message method of that name; false when the component has none.
  bool receiveMessage(const std::string& method, const std::string& text);

  [[nodiscard]] GameObject& gameObject() const { return *gameObject_; }
  [[nodiscard]] Engine& engine() const;

 protected:
  using MessageMethod = std::function<void(const std::string& text)>;
  void addMessageMethod(std::string name, MessageMethod method);

 private:
  friend class GameObject;
  friend class Engine;

  GameObject* gameObject_ = nullptr;
  bool started_ = false;
  std::map<std::string, MessageMethod, std::less<>> messageMethods_;
};

}  // namespace sample::engine
