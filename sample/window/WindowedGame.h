#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/TolvexHostPump.h"
#include "window/GameWindow.h"

namespace sample::window {

// The sample game in its window: the SDK's GTK host started on the game's
// view, the engine drawing through ImGui on the view's frames, from the logo
// scene on. Main thread only, after gtk_init().
class WindowedGame {
 public:
  struct Options {
    engine::Size screen{1080, 1920};  // in points; the window fits it in 1200 by 720
    std::filesystem::path resources;
    std::filesystem::path font;
  };

  explicit WindowedGame(const Options& options);
  ~WindowedGame();
  WindowedGame(const WindowedGame&) = delete;
  WindowedGame& operator=(const WindowedGame&) = delete;

  // Presents the window and starts the host on its view with the settings
  // file (empty: the defaults); a TOLVEX_HOST_* result or TOLVEX_GTK_BAD_VIEW.
  // Once started, the game plays while GTK's main loop runs.
  int start(const std::string& settingsPath);

  [[nodiscard]] GameWindow& window() { return window_; }
  // None until started.
  [[nodiscard]] engine::Engine* engine() const { return engine_.get(); }

 private:
  Options options_;
  GameWindow window_;
  std::unique_ptr<engine::TolvexHostPump> pump_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace sample::window
