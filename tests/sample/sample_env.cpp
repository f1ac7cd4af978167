/*
 * Runs the sample game inside a test: it writes a settings file, starts the SDK's host through the
 * C API, then builds an engine whose frames pump that host. Taps, frames and look-ups use the
 * engine unchecked, so startEngine must come before them. Controls are found by caption in the
 * last drawn frame; the SDK's screens and alerts are read from the host's state as JSON.
 */
#include "sample_env.h"

#include <cstdlib>

#include "game_settings.h"
#include "local_servers.h"
#include "scripts/SampleScenes.h"
#include "tolvex/tolvex_host.h"

namespace sample::testing {

void SampleTest::TearDown() {
  // The engine was given a raw pointer to the pump, so it goes first. The sandbox stops last, when
  // nothing pumps the host any more.
  engine_.reset();
  pump_.reset();
  if (sandbox) sandbox->stop();
}

void SampleTest::writeResource(const std::string& fileName, const std::string& text) const {
  tolvex::testing::writeFile(resourcesFolder() / fileName, text);
}

// Existing files are overwritten, so a test that replaces a sample file must call writeResource
// after this.
void SampleTest::useSampleResources() const {
  std::filesystem::create_directories(resourcesFolder());
  for (const auto& entry : std::filesystem::directory_iterator(TOLVEX_SAMPLE_RESOURCES)) {
    std::filesystem::copy_file(entry.path(), resourcesFolder() / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

void SampleTest::startHost(bool withSandbox) {
  std::string base = tolvex::testing::kNowhere;
  if (withSandbox) {
    sandbox = std::make_unique<tolvex::testing::SandboxProcess>();
    std::string error;
    ASSERT_TRUE(sandbox->start(&error)) << error;
    base = sandbox->baseURL();
  }
  const auto settings = tolvex::testing::gameSettings(base, directory() / "data", TOLVEX_RESOURCES_DIR);
  const auto path = directory() / "settings.json";
  tolvex::testing::writeFile(path, settings.dump(2));
  ASSERT_EQ(tolvex_host_start(path.c_str(), 1), TOLVEX_HOST_STARTED)
      << "one start per process: run each test in a process of its own\n"
      << sdkLog();
}

void SampleTest::startEngine(engine::Size screen) {
  std::filesystem::create_directories(resourcesFolder());
  pump_ = std::make_unique<engine::TolvexHostPump>();
  engine_ = std::make_unique<engine::Engine>(engine::Engine::Options{screen, resourcesFolder()}, pump_.get());
  addSampleScenes(*engine_);
}

void SampleTest::enterScene(const std::string& name) {
  ASSERT_TRUE(engine_->loadScene(name));
  engine_->frame();
}

void SampleTest::frames(int count) {
  for (int i = 0; i < count; ++i) {
    engine_->frame();
    engine_->idle(0.005);
  }
}

bool SampleTest::runUntil(const std::function<bool()>& done, double realSeconds) {
  // Counts the idle time asked for, not the time the frames take, so the real wait can be longer
  // than realSeconds.
  for (double waited = 0; waited < realSeconds; waited += 0.01) {
    if (done()) return true;
    engine_->frame();
    engine_->idle(0.01);
  }
  // The loop checks before each frame; this last check sees the effect of the final one.
  return done();
}

const engine::Widget& SampleTest::control(const std::string& caption) {
  for (const auto& widget : engine_->gui().lastFrame()) {
    if (widget.caption() == caption) return widget;
  }
  ADD_FAILURE() << "nothing is drawn as " << caption;
  // ADD_FAILURE does not leave the method, so a blank widget that outlives the call gives the
  // caller a valid reference.
  static const engine::Widget none;
  return none;
}

void SampleTest::tap(const std::string& caption) {
  engine_->gui().tap(control(caption).rect.centre());
  engine_->frame();
  ASSERT_TRUE(engine_->gui().lastTapTaken()) << caption;
}

// Takes ownership of a C string from the host API, copies it and frees it with free. Null becomes
// an empty string.
std::string SampleTest::take(char* text) {
  if (text == nullptr) return {};
  std::string copy(text);
  std::free(text);
  return copy;
}

std::string SampleTest::sdkLog() { return take(tolvex_host_log_text()); }

nlohmann::json SampleTest::state() { return nlohmann::json::parse(take(tolvex_headless_state())); }

std::vector<std::string> SampleTest::presentedScreens() {
  // Kept in a named variable because a loop over a member of the temporary would outlive it.
  const nlohmann::json now = state();
  std::vector<std::string> screens;
  for (const auto& screen : now["screens"]) screens.push_back(screen["identifier"].get<std::string>());
  return screens;
}

std::vector<std::string> SampleTest::alertMessages() {
  const nlohmann::json now = state();
  std::vector<std::string> messages;
  for (const auto& alert : now["alerts"]) messages.push_back(alert["message"].get<std::string>());
  return messages;
}

}  // namespace sample::testing
