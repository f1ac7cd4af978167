/*
 * Opens a window scaled to the game's screen, starts the host on that window's view and, once the
 * host is up, builds the pump and the engine and plays from the logo scene. The engine is given
 * the pump and the window's renderer as raw pointers, so both must outlive it.
 */
#include "window/WindowedGame.h"

#include <algorithm>

#include "scripts/SampleScenes.h"
#include "tolvex/tolvex_gtk.h"

namespace sample::window {
namespace {

GameWindow::Options windowFor(const WindowedGame::Options& options) {
  // The smaller ratio keeps the aspect and respects both limits: for 1080 by 1920, min(0.375,
  // 1.11) gives a window of 405 by 720.
  const float scale = std::min(720 / options.screen.height, 1200 / options.screen.width);
  return {"Tolvex sample", static_cast<int>(options.screen.width * scale),
          static_cast<int>(options.screen.height * scale), options.font};
}

}  // namespace

WindowedGame::WindowedGame(const Options& options) : options_(options), window_(windowFor(options)) {}

// The engine goes before the window it draws in, the pump after the engine.
WindowedGame::~WindowedGame() {
  engine_.reset();
  pump_.reset();
}

int WindowedGame::start(const std::string& settingsPath) {
  window_.present();
  const int started = tolvex_gtk_host_start(settingsPath.c_str(), window_.view());
  // On failure the window stays presented and engine() stays null.
  if (started != TOLVEX_HOST_STARTED) return started;
  pump_ = std::make_unique<engine::TolvexHostPump>();
  engine_ = std::make_unique<engine::Engine>(engine::Engine::Options{options_.screen, options_.resources},
                                             pump_.get(), &window_.renderer());
  addSampleScenes(*engine_);
  engine_->loadScene(kLogoSceneName);
  window_.play(*engine_);
  return started;
}

}  // namespace sample::window
