#pragma once

// What a C caller of libtolvex sees: only the two public headers.
#include "tolvex/tolvex_bridge.h"
#include "tolvex/tolvex_host.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sandbox_process.h"
#include "scratch_files.h"

namespace tolvex::bridgetest {

struct Message {
  std::string object;
  std::string method;
  std::string text;
  bool operator==(const Message&) const = default;
};
void PrintTo(const Message& message, std::ostream* os);

// The headless host started through the host C API, on a settings file in a
// folder of the test's own; every message the bridge sends is recorded. The
// host API allows one start per process: each test runs in a process of its
// own (ctest runs them so).
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  [[nodiscard]] const std::filesystem::path& directory() const { return directory_.path(); }

  // Starts a sandbox when asked, writes the settings and starts the host;
  // then registers the message handler, the root screen and initialises the SDK.
  void startHost(bool withSandbox);
  // Writes a file into the test's folder; answers its path.
  std::filesystem::path writeFile(const std::string& name, const std::string& text) const;
  [[nodiscard]] std::string settingsText() const;

  static void registerHandler();
  static void recordMessage(const char* object, const char* method, const char* text, void* context);
  // Pumps through tolvex_host_run_for until done, for realSeconds at most.
  static bool pumpUntil(const std::function<bool()>& done, double realSeconds = 20);
  static bool waitForMessage(const std::string& method, double realSeconds = 20);
  // The heap texts the C API returns, taken over and freed.
  static std::string take(char* text);
  static nlohmann::json state();
  static std::string logText();
  static nlohmann::json user();
  // The newest log line without its time stamp.
  static std::string lastLogMessage();
  // Pumps until the headless host shows a pending sign-in of that provider.
  static bool waitForPendingSignIn(const std::string& provider);

  static std::vector<Message> messages;
  // Called from the message handler after a message is recorded.
  static std::function<void(const Message&)> onMessage;
  static constexpr const char* kPushToken = "c0ffee42";

  // Runs between the start and iosInitSDK.
  std::function<void()> beforeInit;
  // Settings a test adds to, or overrides in (null: leaves out), the ones startHost writes.
  nlohmann::json extraSettings = nlohmann::json::object();
  // How startHost starts its sandbox (its seed, say).
  tolvex::testing::SandboxOptions sandboxOptions;
  std::unique_ptr<tolvex::testing::SandboxProcess> sandbox;

 private:
  tolvex::testing::TempDir directory_{"tolvex-bridge"};
};

}  // namespace tolvex::bridgetest
