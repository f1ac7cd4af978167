#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/TolvexHostPump.h"
#include "sandbox_process.h"
#include "scratch_files.h"

namespace sample::testing {

// The sample game on the headless host, started through the host C API on
// a settings file of the test's own, with the game's resources in a folder
// of the test's own. The host API allows one start per process: each test
// runs in a process of its own (ctest runs them so).
class SampleTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // A resource of the game: a file of that name in the test's resources folder.
  void writeResource(const std::string& fileName, const std::string& text) const;
  // The sample's own resources, copied into the test's folder.
  void useSampleResources() const;
  // Starts a sandbox when asked, then the host on it (or on no service at all).
  void startHost(bool withSandbox = false);
  // The engine with the sample's scenes, pumping the host; no scene yet.
  void startEngine(engine::Size screen = {1080, 1920});
  // Loads the scene and runs its first frame.
  void enterScene(const std::string& name);

  engine::Engine& game() { return *engine_; }
  void frames(int count);
  // Runs frames until the condition holds; false after realSeconds.
  bool runUntil(const std::function<bool()>& done, double realSeconds = 10);
  // The control of the last frame with that caption; fails the test without one.
  const engine::Widget& control(const std::string& caption);
  // Taps the panel's button and runs the frame that takes the tap.
  void tap(const std::string& caption);
  bool consoleHas(const std::string& text) { return engine_->console().contains(text); }

  static std::string take(char* text);
  static std::string sdkLog();
  static nlohmann::json state();
  static std::vector<std::string> presentedScreens();
  // The messages of the open alerts, oldest first.
  static std::vector<std::string> alertMessages();

  [[nodiscard]] const std::filesystem::path& directory() const { return directory_.path(); }
  [[nodiscard]] std::filesystem::path resourcesFolder() const { return directory() / "game"; }

  std::unique_ptr<tolvex::testing::SandboxProcess> sandbox;

 private:
  tolvex::testing::TempDir directory_{"tolvex-sample"};
  std::unique_ptr<engine::TolvexHostPump> pump_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace sample::testing
