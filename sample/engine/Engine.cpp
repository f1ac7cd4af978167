/*
 * Runs the game frame by frame on one thread. Scene changes and messages are both queued and only
 * acted on at fixed points of a frame, so a component can ask for either while the scene is being
 * walked. The pump hands its messages to the same inbox that post() fills.
 */
#include "Engine.h"

#include <stdexcept>

namespace sample::engine {
namespace {

Engine* currentEngine = nullptr;

}  // namespace

// Engines stack: each remembers the one that was current and puts it back when it ends, so they
// should end in the reverse order of their making.
Engine::Engine(Options options, SdkPump* pump, Renderer* renderer)
    : options_(std::move(options)),
      pump_(pump),
      renderer_(renderer),
      previous_(currentEngine),
      resources_(options_.resourcesFolder) {
  currentEngine = this;
  if (pump_) pump_->setReceiver([this](Message message) { post(std::move(message)); });
}

Engine::~Engine() {
  // The receiver holds a pointer to this engine, so it is taken away before anything is torn down.
  if (pump_) pump_->setReceiver(nullptr);
  // Components may reach the engine while they go.
  scene_.reset();
  if (currentEngine == this) currentEngine = previous_;
}

Engine& Engine::current() {
  if (!currentEngine) throw std::logic_error("no engine is running");
  return *currentEngine;
}

void Engine::addScene(std::string name, SceneBuilder builder) { scenes_[std::move(name)] = std::move(builder); }

bool Engine::loadScene(const std::string& name) {
  if (!scenes_.contains(name)) {
    console_.error("There is no scene named \"" + name + "\".");
    return false;
  }
  // A second request before the next frame replaces the first.
  pendingScene_ = name;
  return true;
}

// The request is cleared before the builder runs, so a builder may itself ask for another scene,
// which waits a frame. While it builds, currentScene() is none.
void Engine::switchScene() {
  const std::string name = std::move(*pendingScene_);
  pendingScene_.reset();
  // The old scene goes first, as an engine unloads before it loads.
  scene_.reset();
  auto scene = std::make_unique<Scene>(name, *this);
  scenes_.at(name)(*scene);
  scene_ = std::move(scene);
}

template <class Call>
void Engine::forEachComponent(const Call& call) {
  if (!scene_) return;
  // By index: a component may add objects or components while it runs.
  const auto& objects = scene_->objects();
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const auto& components = objects[i]->components();
    for (std::size_t j = 0; j < components.size(); ++j) call(*components[j]);
  }
}

void Engine::startComponents() {
  forEachComponent([](Component& component) {
    if (component.started_) return;
    // Set before the call, so a start() that throws is not run again.
    component.started_ = true;
    component.start();
  });
}

void Engine::deliverMessages() {
  // Those the handlers cause wait for the next update.
  for (std::size_t pending = inbox_.size(); pending > 0 && !inbox_.empty(); --pending) {
    // Moved out and popped before delivery, since a handler may post to the inbox. With three
    // waiting and one posted meanwhile, three are delivered and one stays.
    const Message message = std::move(inbox_.front());
    inbox_.pop_front();
    deliver(message);
  }
}

void Engine::deliver(const Message& message) {
  if (observer_) observer_(message);
  GameObject* target = scene_ ? scene_->find(message.object) : nullptr;
  if (!target) {
    console_.warning("No object named \"" + message.object + "\" in the scene; message " + message.method +
                     " dropped.");
    return;
  }
  if (!target->sendMessage(message.method, message.text)) {
    console_.warning("\"" + message.object + "\" has no method " + message.method + "; message dropped.");
  }
}

// Components are started before the pump ticks, so they are ready for the messages it brings, and
// those arrive before update().
void Engine::frame() {
  if (pendingScene_) switchScene();
  startComponents();
  if (pump_) pump_->tick();
  deliverMessages();
  forEachComponent([](Component& component) { component.update(); });
  gui_.beginPass();
  forEachComponent([this](Component& component) { component.onGui(gui_); });
  gui_.endPass();
  if (renderer_) renderer_->draw(gui_.lastFrame(), options_.screen);
  ++frames_;
}

void Engine::idle(double seconds) {
  if (pump_) pump_->idle(seconds);
}

}  // namespace sample::engine
