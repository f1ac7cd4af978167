/*
 * Holds the lookups and message delivery of scenes, objects and components. A message goes from
 * GameObject::sendMessage to each component's receiveMessage, which looks the method up by name in
 * that component's table.
 */
#include "Scene.h"

#include "Engine.h"

namespace sample::engine {

bool Component::receiveMessage(const std::string& method, const std::string& text) {
  const auto found = messageMethods_.find(method);
  if (found == messageMethods_.end()) return false;
  // Held by value: the method may replace the table's entry.
  const MessageMethod call = found->second;
  call(text);
  return true;
}

void Component::addMessageMethod(std::string name, MessageMethod method) {
  messageMethods_[std::move(name)] = std::move(method);
}

// Needs gameObject_, which attach sets after the component is constructed, so a component's
// constructor cannot call this.
Engine& Component::engine() const { return gameObject_->scene().engine(); }

Component* GameObject::getComponent(std::string_view className) const {
  for (const auto& component : components_) {
    if (component->className() == className) return component.get();
  }
  return nullptr;
}

void GameObject::attach(std::unique_ptr<Component> component) {
  component->gameObject_ = this;
  components_.push_back(std::move(component));
}

bool GameObject::sendMessage(const std::string& method, const std::string& text) {
  bool received = false;
  // An index and a fresh size each round, because a called method may add components and
  // reallocate the vector. The call stands left of ||, so an earlier success does not skip it.
  for (std::size_t i = 0; i < components_.size(); ++i)
    received = components_[i]->receiveMessage(method, text) || received;
  return received;
}

GameObject& Scene::addObject(std::string name) {
  objects_.push_back(std::make_unique<GameObject>(std::move(name), *this));
  return *objects_.back();
}

GameObject* Scene::find(std::string_view name) const {
  for (const auto& object : objects_) {
    if (object->name() == name) return object.get();
  }
  return nullptr;
}

}  // namespace sample::engine
