#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "tolvex/TolvexHost.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/headless/headless_host.h"
#include "tolvex/platform/host.h"
#include "tolvex/platform/notifications.h"
#include "tolvex/system/services.h"

namespace tolvex::bridge {

// The host TolvexHost started, with the loop that pumps it; headless is set
// for the headless host. Empty before the start.
struct StartedHost {
  std::shared_ptr<platform::Host> host;
  system::RunLoop* loop = nullptr;
  headless::HeadlessHost* headless = nullptr;
};

const StartedHost& startedHost();

// What the application's delegate does with the system's events: the launch,
// with its launch options, and the notification hooks.
struct ApplicationHooks {
  std::function<void(const TolvexSDK::LaunchOptions* launchOptions)> launch;
  platform::NotificationEvents notifications;
};

// TolvexHost::start with the application's own hooks: the C API's
// application delegate takes the events instead of the facade. The launch
// notification given, or for the desktop host the JSON object in
// $TOLVEX_LAUNCH_NOTIFICATION, goes into the launch options.
int startHost(const std::string& settingsPath, TolvexHost::Kind kind, const ApplicationHooks& hooks,
              const std::optional<JSON>& launchNotification = std::nullopt);
int startHost(const TolvexSettings& settings, TolvexHost::Kind kind, const ApplicationHooks& hooks,
              const std::optional<JSON>& launchNotification = std::nullopt);

// A setting for the next start from a settings file, over the file's value;
// false, and why, for an unknown name, a bad value or a started host.
bool setSettingForStart(const std::string& name, const std::string& value, std::string* error);

// The game's own window for screens in a window of their own, before or
// after the start; whether the screens' window now sits over it.
bool setGameWindow(const std::string& kind, std::uint64_t handle);

// Writes a start failure to stderr and to the SDK log.
void reportStartFailure(const std::string& line);

}  // namespace tolvex::bridge
