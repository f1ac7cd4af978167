#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Component.h"

namespace sample::engine {

class Scene;

// A named object of a scene holding components.
class GameObject {
 public:
  GameObject(std::string name, Scene& scene) : name_(std::move(name)), scene_(scene) {}
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] Scene& scene() const { return scene_; }

  template <class T, class... Arguments>
  T& addComponent(Arguments&&... arguments) {
    auto component = std::make_unique<T>(std::forward<Arguments>(arguments)...);
    T& added = *component;
    attach(std::move(component));
    return added;
  }
  // The first component of that class name, or none.
  [[nodiscard]] Component* getComponent(std::string_view className) const;
  template <class T>
  [[nodiscard]] T* getComponent() const {
    return dynamic_cast<T*>(getComponent(T::kClassName));
  }
  [[nodiscard]] const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Calls the method on every component that has it; false when none has.
  bool sendMessage(const std::string& method, const std::string& text);

 private:
  void attach(std::unique_ptr<Component> component);

  std::string name_;
  Scene& scene_;
  std::vector<std::unique_ptr<Component>> components_;
};

// A scene: its objects, made by the scene's builder when it loads.
class Scene {
 public:
  Scene(std::string name, Engine& engine) : name_(std::move(name)), engine_(engine) {}
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] Engine& engine() const { return engine_; }

  GameObject& addObject(std::string name);
  // The first object of that name, or none.
  [[nodiscard]] GameObject* find(std::string_view name) const;
  [[nodiscard]] const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

 private:
  std::string name_;
  Engine& engine_;
  std::vector<std::unique_ptr<GameObject>> objects_;
};

}  // namespace sample::engine
