#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Console.h"
#include "Geometry.h"
#include "Gui.h"
#include "Resources.h"
#include "Scene.h"
#include "SdkPump.h"

namespace sample::engine {

// The sample's engine: scenes made by name, a console, the game's resources,
// the immediate-mode interface, the screen, and the SDK's messages delivered
// to scene objects during the update. Everything runs on one thread, one
// frame at a time. Scripts reach the running engine through current(), as
// they would reach an engine's static services.
class Engine {
 public:
  struct Options {
    Size screen{1080, 1920};
    std::filesystem::path resourcesFolder;
  };
  using SceneBuilder = std::function<void(Scene&)>;
  // Sees each message as it is delivered, found or not.
  using MessageObserver = std::function<void(const Message&)>;

  // The pump and the renderer may be none (no SDK, no window); both outlive the engine.
  Engine(Options options, SdkPump* pump, Renderer* renderer = nullptr);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine made last and still alive; std::logic_error when there is none.
  static Engine& current();

  void addScene(std::string name, SceneBuilder builder);
  // The scene replaces the current one at the start of the next frame; false,
  // with a console error, when no scene has that name.
  bool loadScene(const std::string& name);
  // None before the first frame.
  [[nodiscard]] Scene* currentScene() const { return scene_.get(); }
  [[nodiscard]] std::string currentSceneName() const { return scene_ ? scene_->name() : std::string(); }
  [[nodiscard]] bool hasPendingScene() const { return pendingScene_.has_value(); }

  // One frame: a scene change, start(), the SDK's pump and its messages, update(), the interface pass, drawing.
  void frame();
  // Waits between frames (the SDK runs meanwhile).
  void idle(double seconds);
  // Queues a message for the next update.
  void post(Message message) { inbox_.push_back(std::move(message)); }
  void setMessageObserver(MessageObserver observer) { observer_ = std::move(observer); }

  [[nodiscard]] Console& console() { return console_; }
  [[nodiscard]] const Resources& resources() const { return resources_; }
  [[nodiscard]] Gui& gui() { return gui_; }
  [[nodiscard]] Size screenSize() const { return options_.screen; }
  [[nodiscard]] std::uint64_t frameCount() const { return frames_; }
  [[nodiscard]] SdkPump* pump() const { return pump_; }

 private:
  void switchScene();
  void startComponents();
  void deliverMessages();
  void deliver(const Message& message);
  template <class Call>
  void forEachComponent(const Call& call);

  Options options_;
  SdkPump* pump_;
  Renderer* renderer_;
  Engine* previous_;
  Console console_;
  Resources resources_;
  Gui gui_;
  std::map<std::string, SceneBuilder> scenes_;
  std::unique_ptr<Scene> scene_;
  std::optional<std::string> pendingScene_;
  std::deque<Message> inbox_;
  MessageObserver observer_;
  std::uint64_t frames_ = 0;
};

}  // namespace sample::engine
