/*
 * Plumbing shared by tests that drive the SDK through its C API alone. startHost writes a settings
 * file, starts the host and registers recordMessage, which appends to a static list whenever the
 * host loop is pumped. Waiting is done by polling: pumpUntil alternates a condition with short
 * runs of the loop, and the other waits are built on it. The list and the hook are static because
 * the C handler is a plain function, so SetUp has to reset them for each test.
 */
#include "bridge_env.h"

#include <stdlib.h>

#include "log_lines.h"

namespace tolvex::bridgetest {

std::vector<Message> BridgeTest::messages;
std::function<void(const Message&)> BridgeTest::onMessage;

void PrintTo(const Message& message, std::ostream* os) {
  *os << message.object << "." << message.method << "(\"" << message.text << "\")";
}

// A null argument is recorded as "(null)", so a test can tell it from an empty text.
void BridgeTest::recordMessage(const char* object, const char* method, const char* text, void* /*context*/) {
  messages.push_back({object ? object : "(null)", method ? method : "(null)", text ? text : "(null)"});
  // The hook gets a reference into the vector: clearing or growing messages inside it would
  // invalidate that reference.
  if (onMessage) onMessage(messages.back());
}

void BridgeTest::SetUp() {
  messages.clear();
  onMessage = nullptr;
}

void BridgeTest::TearDown() {
  // Hooks may capture a test's locals by reference, and those are gone by now.
  onMessage = nullptr;
  if (sandbox) sandbox->stop();
}

std::string BridgeTest::settingsText() const {
  nlohmann::json settings = {{"resourcesDir", TOLVEX_RESOURCES_DIR}, {"dataDir", (directory() / "data").string()}};
  if (sandbox) {
    settings["alphaBaseURL"] = sandbox->baseURL();
    settings["serviceBaseURL"] = sandbox->baseURL();
    settings["graphBaseURL"] = sandbox->baseURL() + "/graph";
  }
  // update copies null values too, so the loop below has to erase those keys. It walks
  // extraSettings, not settings, which keeps the erasing clear of the iteration.
  settings.update(extraSettings);
  for (const auto& [key, value] : extraSettings.items()) {
    if (value.is_null()) settings.erase(key);
  }
  return settings.dump(2);
}

std::filesystem::path BridgeTest::writeFile(const std::string& name, const std::string& text) const {
  const auto path = directory() / name;
  tolvex::testing::writeFile(path, text);
  return path;
}

void BridgeTest::startHost(bool withSandbox) {
  if (withSandbox) {
    sandbox = std::make_unique<tolvex::testing::SandboxProcess>(sandboxOptions);
    std::string error;
    ASSERT_TRUE(sandbox->start(&error)) << error;
  }
  // Written only after the sandbox is up, because settingsText needs its base URL.
  const auto settings = writeFile("settings.json", settingsText());
  ASSERT_EQ(tolvex_host_start(settings.c_str(), 1), 0)
      << "one start per process: run each test in a process of its own\n"
      << logText();
  registerHandler();
  if (beforeInit) beforeInit();
  iosSetGameRootViewController();
  iosInitSDK("10001", -1);
}

void BridgeTest::registerHandler() { tolvex_host_set_message_handler(recordMessage, nullptr); }

bool BridgeTest::pumpUntil(const std::function<bool()>& done, double realSeconds) {
  // Adds up the slices asked for rather than reading a clock: the default of 20 makes about 1000
  // pumps.
  for (double waited = 0; waited < realSeconds; waited += 0.02) {
    if (done()) return true;
    tolvex_host_run_for(0.02);
  }
  // Checked once more so that the effect of the last pump counts.
  return done();
}

bool BridgeTest::waitForMessage(const std::string& method, double realSeconds) {
  // Messages recorded before this call are ignored, so a repeated method name needs a new arrival.
  const std::size_t seen = messages.size();
  return pumpUntil(
      [&] {
        for (std::size_t i = seen; i < messages.size(); ++i) {
          if (messages[i].method == method) return true;
        }
        return false;
      },
      realSeconds);
}

std::string BridgeTest::take(char* text) {
  if (text == nullptr) return "(null)";
  std::string copy(text);
  free(text);
  return copy;
}

nlohmann::json BridgeTest::state() { return nlohmann::json::parse(take(tolvex_headless_state())); }

std::string BridgeTest::logText() { return take(tolvex_host_log_text()); }

nlohmann::json BridgeTest::user() {
  const std::string text = take(iosGetUser());
  return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
}

std::string BridgeTest::lastLogMessage() {
  std::string text = logText();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  // "a\nb\n" has become "a\nb" here, and what follows the last break is "b"; a single line has no
  // break and is taken from 0.
  const auto lastBreak = text.rfind('\n');
  return tolvex::testing::withoutTimeStamp(text.substr(lastBreak == std::string::npos ? 0 : lastBreak + 1));
}

bool BridgeTest::waitForPendingSignIn(const std::string& provider) {
  return pumpUntil([&] {
    // Held in a local so that the parsed document outlives the loop over its array.
    const nlohmann::json current = state();
    for (const auto& pending : current["pendingSignIns"]) {
      if (pending["provider"] == provider) return true;
    }
    return false;
  });
}

}  // namespace tolvex::bridgetest
