#include "tolvex/desktop/desktop_host.h"

#include "tolvex/common/file_preferences_store.h"
#include "tolvex/common/keychain_backend.h"

namespace tolvex::desktop {
namespace {

// The device identifier the SDK mints once and the platform account is keyed
// by. It is not a secret, and it must outlive a change of keychain backend
// between runs (a Secret Service present in one, absent or too slow in the
// next), so on Linux it is also kept in the owner-only fallback file.
constexpr const char* kDeviceIdentifierKey = "uuid";

}  // namespace

DesktopHost::DesktopHost(Options options, std::unique_ptr<platform::ScreenHost> screens, platform::ScreenRef rootScreen,
                         std::unique_ptr<platform::HttpExchange> http)
    : loop_(std::make_unique<system::RunLoop>(system::RunLoop::ClockMode::real)),
      console_(std::make_unique<system::Console>()),
      device_(std::make_unique<system::DeviceFacts>()),
      clock_(std::make_unique<system::WallClock>()),
      screens_(std::move(screens)),
      root_(std::move(rootScreen)),
      http_(std::move(http)) {
  auto reachability = std::make_unique<system::Reachability>();
  reachability->followChanges(*loop_);
  reachability_ = std::move(reachability);
  const common::Warn warn = [this](const std::string& line) {
    warnings_.push_back(line);
    if (warningSink_) warningSink_(line);
  };
  preferences_ = std::make_unique<common::FilePreferencesStore>(options.preferencesFile, warn);
  keychain_ = system::makeKeychain(options.appId, options.keychainFallbackFile, {kDeviceIdentifierKey}, warn);
  // Failures of the browser come later, while the game runs: they go to the console.
  urls_ = system::makeUrlOpener(*loop_, [this](const std::string& line) { console_->write(line); });
  mail_ = system::makeMailComposer(*loop_);
  facebook_ = std::make_unique<DesktopFacebookClient>(
      *loop_, *urls_, *keychain_, *http_,
      DesktopFacebookClient::Settings{options.facebookBaseURL, options.facebookAppID, options.signInTimeoutSeconds});
  google_ = std::make_unique<DesktopGoogleClient>(
      *loop_, *urls_, *keychain_, *http_,
      DesktopGoogleClient::Settings{options.googleBaseURL, options.signInTimeoutSeconds});
  store_ = std::make_unique<store::SandboxStore>(
      options.sandboxStore, store::SandboxStore::Services{*loop_, *clock_, *screens_, [this] { return root_; }}, warn);
  // Failures of the notification service and the push channel come while the game runs.
  notifications_ = std::make_unique<DesktopNotifications>(
      *loop_, *clock_, *keychain_, options.pushHttp,
      DesktopNotifications::Settings{options.appId, options.pushChannelURL},
      [this](const std::string& line) { console_->write(line); });
}

DesktopHost::~DesktopHost() = default;

std::string DesktopHost::keychainBackend() const { return common::keychainBackendName(*keychain_); }

}  // namespace tolvex::desktop
