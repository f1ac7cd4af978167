#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "tolvex/common/atomic_files.h"
#include "tolvex/headless/headless_notifications.h"
#include "tolvex/headless/headless_screen_host.h"
#include "tolvex/headless/headless_services.h"
#include "tolvex/headless/headless_signin.h"
#include "tolvex/platform/host.h"
#include "tolvex/platform/http_exchange.h"
#include "tolvex/store/sandbox_store.h"
#include "tolvex/system/services.h"

namespace tolvex::headless {

// The host for tests, CI, bots and engines that draw their own screens:
// recorded side effects, stores in a directory of its own, and a loop on a
// virtual or a real clock. The network is always real.
class HeadlessHost final : public platform::Host {
 public:
  struct Options {
    std::filesystem::path dataDir;       // holds preferences.json and keychain.json
    // Override the two files' places in dataDir.
    std::filesystem::path preferencesFile;
    std::filesystem::path keychainFile;
    std::filesystem::path resourcesDir;  // holds the screen definition sets
    bool virtualClock = true;
    // Calendar start of a virtual clock: 2026-03-02 09:30:00 UTC.
    double startUnixTime = 1772443800.0;
    bool echoConsole = false;
    // The network check asks the system (a program's host) instead of
    // answering "reachable" (a test's host); either can be scripted later.
    bool systemReachability = false;
    // What web views load pages through; without one a test ends each load.
    std::shared_ptr<platform::HttpExchange> http;
    // The sandbox store (see store::SandboxStore::Settings; without a catalog
    // and a receipt key it takes no payment). Its queue file defaults to
    // store-transactions.json in dataDir.
    store::SandboxStore::Settings sandboxStore;
  };

  explicit HeadlessHost(Options options);
  ~HeadlessHost() override;

  [[nodiscard]] std::string name() const override { return "headless"; }
  platform::RunLoop& runLoop() override { return *loop_; }
  platform::PreferencesStore& preferences() override { return *preferences_; }
  platform::KeychainStore& keychain() override { return *keychain_; }
  platform::Files& files() override { return files_; }
  platform::DeviceFacts& device() override { return device_; }
  platform::WallClock& clock() override { return *clock_; }
  platform::Reachability& reachability() override { return reachability_; }
  platform::ScreenHost& screens() override { return screens_; }
  platform::MailComposer& mail() override { return mail_; }
  platform::Notifications& notifications() override { return *notifications_; }
  platform::UrlOpener& urls() override { return urls_; }
  platform::Console& console() override { return console_; }
  platform::ScreenRef rootScreen() override { return root_; }
  platform::FacebookClient& facebook() override { return *facebook_; }
  platform::GoogleClient& google() override { return *google_; }
  platform::StoreClient& store() override { return *store_; }

  system::RunLoop& loop() { return *loop_; }
  HeadlessDeviceFacts& deviceFacts() { return device_; }
  HeadlessClock& wallClock() { return *clock_; }
  HeadlessReachability& reachabilityState() { return reachability_; }
  HeadlessScreenHost& screenHost() { return screens_; }
  HeadlessMailComposer& mailComposer() { return mail_; }
  HeadlessNotifications& notificationCenter() { return *notifications_; }
  HeadlessUrlOpener& urlOpener() { return urls_; }
  HeadlessConsole& consoleLog() { return console_; }
  HeadlessFacebookClient& facebookClient() { return *facebook_; }
  HeadlessGoogleClient& googleClient() { return *google_; }
  store::SandboxStore& sandboxStore() { return *store_; }
  // Scripts the network check's answer; none goes back to the system's check.
  void setReachabilityStatus(std::optional<int> status) { reachability_.statusToAnswer = status; }
  [[nodiscard]] const std::deque<std::string>& consoleLines() const { return console_.lines; }
  // Warnings of the stores (a corrupt preferences file, say).
  [[nodiscard]] const std::vector<std::string>& warnings() const { return warnings_; }
  [[nodiscard]] std::vector<std::string> startupWarnings() const override { return warnings_; }
  void setWarningSink(std::function<void(const std::string& line)> sink) override { warningSink_ = std::move(sink); }

  // What a person would see and what the device did: screens, alerts, opened URLs, mails.
  [[nodiscard]] nlohmann::json state() const;

 private:
  Options options_;
  std::vector<std::string> warnings_;
  std::function<void(const std::string& line)> warningSink_;
  std::unique_ptr<system::RunLoop> loop_;
  std::shared_ptr<platform::HttpExchange> http_;
  std::unique_ptr<platform::PreferencesStore> preferences_;
  std::unique_ptr<platform::KeychainStore> keychain_;
  common::AtomicFiles files_;
  HeadlessDeviceFacts device_;
  std::unique_ptr<HeadlessClock> clock_;
  HeadlessReachability reachability_;
  HeadlessScreenHost screens_;
  HeadlessMailComposer mail_;
  std::unique_ptr<HeadlessNotifications> notifications_;
  HeadlessUrlOpener urls_;
  HeadlessConsole console_;
  std::shared_ptr<HeadlessScreen> root_;
  std::unique_ptr<HeadlessFacebookClient> facebook_;
  std::unique_ptr<HeadlessGoogleClient> google_;
  // Last, so that it goes first, while the screens and the loop it uses are still there.
  std::unique_ptr<store::SandboxStore> store_;
};

}  // namespace tolvex::headless
