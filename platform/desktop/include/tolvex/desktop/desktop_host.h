#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tolvex/common/atomic_files.h"
#include "tolvex/desktop/desktop_facebook_client.h"
#include "tolvex/desktop/desktop_google_client.h"
#include "tolvex/desktop/desktop_notifications.h"
#include "tolvex/platform/host.h"
#include "tolvex/platform/http_exchange.h"
#include "tolvex/store/sandbox_store.h"
#include "tolvex/system/services.h"

namespace tolvex::desktop {

// The host on a desktop, Linux or Windows: the system's files, keychain,
// device facts, browser and mail (see tolvex/system/services.h), a real-clock
// loop, sign-in through the browser, the sandbox store, the push channel, and
// the screens of the screen host it is given.
class DesktopHost final : public platform::Host {
 public:
  struct Options {
    std::string appId;
    std::filesystem::path preferencesFile;
    std::filesystem::path keychainFallbackFile;
    // The sign-in providers; Google's client id comes through its configure().
    std::string facebookBaseURL;
    std::string facebookAppID;
    std::string googleBaseURL;
    double signInTimeoutSeconds = kDefaultSignInTimeoutSeconds;
    // The push channel, and what carries its exchanges: their time-out must
    // outlast the channel's hold of a poll. Without it there is no channel.
    std::string pushChannelURL;
    std::shared_ptr<platform::HttpExchange> pushHttp;
    // The sandbox store (see store::SandboxStore::Settings); the queue file
    // lies in the application's data folder.
    store::SandboxStore::Settings sandboxStore;
  };

  // `http` carries the sign-in clients' token and profile requests.
  DesktopHost(Options options, std::unique_ptr<platform::ScreenHost> screens, platform::ScreenRef rootScreen,
              std::unique_ptr<platform::HttpExchange> http);
  ~DesktopHost() override;

  [[nodiscard]] std::string name() const override { return system::kName; }
  platform::RunLoop& runLoop() override { return *loop_; }
  platform::PreferencesStore& preferences() override { return *preferences_; }
  platform::KeychainStore& keychain() override { return *keychain_; }
  platform::Files& files() override { return files_; }
  platform::DeviceFacts& device() override { return *device_; }
  platform::WallClock& clock() override { return *clock_; }
  platform::Reachability& reachability() override { return *reachability_; }
  platform::ScreenHost& screens() override { return *screens_; }
  platform::MailComposer& mail() override { return *mail_; }
  platform::Notifications& notifications() override { return *notifications_; }
  platform::UrlOpener& urls() override { return *urls_; }
  platform::Console& console() override { return *console_; }
  platform::FacebookClient& facebook() override { return *facebook_; }
  platform::GoogleClient& google() override { return *google_; }
  platform::StoreClient& store() override { return *store_; }
  platform::ScreenRef rootScreen() override { return root_; }
  [[nodiscard]] std::vector<std::string> startupWarnings() const override { return warnings_; }
  void setWarningSink(std::function<void(const std::string& line)> sink) override { warningSink_ = std::move(sink); }

  system::RunLoop& loop() { return *loop_; }
  // Which keychain backend start-up chose ("secret-service" or "file";
  // "credential-manager" on Windows).
  [[nodiscard]] std::string keychainBackend() const;
  // What the stores warned about at start-up: a corrupt preferences file, a
  // keychain file set aside, no Secret Service; one line each.
  [[nodiscard]] const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  std::vector<std::string> warnings_;
  std::function<void(const std::string& line)> warningSink_;
  std::unique_ptr<system::RunLoop> loop_;
  std::unique_ptr<platform::Console> console_;
  std::unique_ptr<platform::PreferencesStore> preferences_;
  std::unique_ptr<platform::KeychainStore> keychain_;
  common::AtomicFiles files_;
  std::unique_ptr<platform::DeviceFacts> device_;
  std::unique_ptr<platform::WallClock> clock_;
  std::unique_ptr<platform::Reachability> reachability_;
  std::unique_ptr<platform::ScreenHost> screens_;
  std::unique_ptr<platform::MailComposer> mail_;
  std::unique_ptr<platform::UrlOpener> urls_;
  platform::ScreenRef root_;
  std::unique_ptr<platform::HttpExchange> http_;
  std::unique_ptr<DesktopFacebookClient> facebook_;
  std::unique_ptr<DesktopGoogleClient> google_;
  std::unique_ptr<DesktopNotifications> notifications_;
  std::unique_ptr<store::SandboxStore> store_;
};

}  // namespace tolvex::desktop
