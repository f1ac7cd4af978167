#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local_servers.h"
#include "scratch_files.h"
#ifndef _WIN32
#include "sandbox_process.h"
#endif
#include "tolvex/TolvexDevice.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/TolvexSDKDelegate.h"
#include "tolvex/TolvexSettings.h"
#include "tolvex/TolvexUser.h"
#include "tolvex/headless/headless_host.h"

namespace tolvex::testing {

inline constexpr const char* kGameKey = "10001";
// The application the fixture's settings name (a host started by the bridge
// would take the program's name).
inline constexpr const char* kTestAppId = "org.tolvex.test";

struct SdkFixtureOptions {
  // The service in every mode, Graph under /graph and the external address
  // at /ip; with a sandbox, the sandbox's address.
  std::string baseURL = kNowhere;
  // Starts a tolvex-sandbox of the fixture's own, stopped when it goes (not
  // under Wine: Windows tests play against the Linux sandbox through their
  // Linux harness).
  bool sandbox = false;
  // The host's loop on the real clock instead of a virtual one.
  bool realClock = false;
  // Initialises the SDK with kGameKey in the alpha mode and the tracing delegate.
  bool initSDK = true;
  // The screen definitions and string tables; empty: none.
  std::filesystem::path resourcesDir = {};
  // The host's sandbox store (the settings storeCatalog and storeReceiptKey);
  // a sandbox of the fixture's own checks receipts with the same two.
  std::string storeCatalog = {};
  std::string storeReceiptKey = {};
};

// One test's SDK: a headless host on a data folder of its own, the settings,
// the SDK's singletons reset, and a delegate that writes every event into
// trace. Everything it changed goes back when it is uninstalled (the network
// time-out and observer included) or destroyed.
class SdkFixture {
 public:
  using Options = SdkFixtureOptions;
  using Completion = std::function<void(bool succeeded)>;

  SdkFixture() : SdkFixture(Options{}) {}
  explicit SdkFixture(Options options) { install(std::move(options)); }
  virtual ~SdkFixture() { uninstall(); }
  SdkFixture(const SdkFixture&) = delete;
  SdkFixture& operator=(const SdkFixture&) = delete;

  // Throws std::runtime_error when the folder or the sandbox cannot be had.
  void install(Options options);
  void uninstall();

  headless::HeadlessHost& host() { return *host_; }
  platform::ScreenRef root() { return host_->rootScreen(); }
  [[nodiscard]] const std::filesystem::path& dataDir() const { return directory_->path(); }
#ifndef _WIN32
  SandboxProcess& sandbox() { return *sandbox_; }  // with Options::sandbox
#endif

  // The installed settings, and ways to change them on the running host.
  [[nodiscard]] const TolvexSettings& settings() const { return settings_; }
  void useSettings(TolvexSettings settings);
  void useServiceURL(const std::string& baseURL);  // every mode's
  void useGraphURL(const std::string& baseURL);
  void useResources(const std::filesystem::path& resourcesDir);  // kept across restarts

  // TolvexSDK::initSDK with kGameKey on the root screen; a null delegate
  // keeps the SDK's current one, as initSDK does.
  void initSDK(std::int32_t mode = kServiceModeAlpha, const std::shared_ptr<TolvexSDKDelegate>& delegate = nullptr);
  [[nodiscard]] const std::shared_ptr<TolvexSDKDelegate>& tracingDelegate() const { return delegate_; }
  // Rebuilds the facade, and with it the device record, from the host as it is now.
  static void resetSdk();
  // A new process on the same device: the old host is gone before the new one
  // reads the files; the SDK is reset, not initialised.
  void restart();

  // Pumps the loop (the network in real time) until done, for realSeconds at most.
  bool pumpUntil(const std::function<bool()>& done, double realSeconds = 20);
  // Pumps until the trace holds at least count entries.
  bool waitForTrace(std::size_t count, double realSeconds = 20);
  // Pumps for a moment of real time, so that a request that should not have
  // been sent would have reached its server and its answer come back.
  void settle(double realSeconds = 0.4);
  // Moves the SDK's delays on the virtual clock.
  void advance(double seconds);

  // Every event ("didFinishedLogin", "didFailedLogin:-1002") and what a test
  // adds, in the order they happened.
  std::vector<std::string> trace;
  // A completion that adds "completion:true" or "completion:false" to the trace.
  Completion traceCompletion();
  // Sends a request with a tracing completion; true once that has run.
  bool complete(const std::function<void(Completion)>& request, double realSeconds = 20);

  static std::string logText();
  // The buffered log lines without their time stamps.
  static std::vector<std::string> logMessages();
  static bool logHas(const std::string& text);
  // How many times the text occurs in the log.
  static int logCount(const std::string& text);
  // How many buffered lines are exactly this message.
  static int countMessage(const std::string& message);

  // A credential the log must never show. Those the user record holds when a
  // login event is raised are remembered too.
  void rememberSecret(const std::string& secret);
  // Fails the test for each remembered credential, or the snapshot's game
  // token, that the log shows.
  void expectLogHidesSecrets() const;

 protected:
  struct Deferred {};
  // Installs nothing until install().
  explicit SdkFixture(Deferred /*unused*/) {}

 private:
  void startHost();
  void rememberTokensOfTheUser();

  Options options_;
  std::optional<TempDir> directory_;
#ifndef _WIN32
  std::unique_ptr<SandboxProcess> sandbox_;
#endif
  TolvexSettings settings_;
  std::shared_ptr<headless::HeadlessHost> host_;
  std::shared_ptr<TolvexSDKDelegate> delegate_;
  std::vector<std::string> secrets_;
};

// The fixture as a test's base class: SetUp installs it with fixtureOptions, which
// a derived fixture may change before calling it; TearDown uninstalls it.
class SdkTest : public ::testing::Test, public SdkFixture {
 protected:
  SdkTest() : SdkFixture(Deferred{}) {}
  void SetUp() override { install(fixtureOptions); }
  void TearDown() override { uninstall(); }

  Options fixtureOptions;
};

}  // namespace tolvex::testing
