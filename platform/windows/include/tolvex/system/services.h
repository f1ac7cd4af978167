#pragma once

// The system's services under one set of names, so that a host composed of
// them builds on every system: this is Windows' (platform/linux has the same
// header for Linux).
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "tolvex/common/notification_presenter.h"
#include "tolvex/common/warn.h"
#include "tolvex/platform/keychain_store.h"
#include "tolvex/platform/mail_composer.h"
#include "tolvex/platform/url_opener.h"
#include "tolvex/windows/handle_run_loop.h"
#include "tolvex/windows/locale_dates.h"
#include "tolvex/windows/windows_console.h"
#include "tolvex/windows/windows_device_facts.h"
#include "tolvex/windows/windows_reachability.h"
#include "tolvex/windows/windows_wall_clock.h"

namespace tolvex::system {

inline constexpr const char* kName = "windows";

using RunLoop = windows_host::HandleRunLoop;
using WallClock = windows_host::WindowsWallClock;
using Reachability = windows_host::WindowsReachability;
using DeviceFacts = windows_host::WindowsDeviceFacts;
using Console = windows_host::WindowsConsole;
using windows_host::localeMediumDate;

// The Credential Manager, named by the application. It is always there, so
// nothing needs the fallback file: fallbackFile and durableKeys go unused.
std::unique_ptr<platform::KeychainStore> makeKeychain(const std::string& appId,
                                                      const std::filesystem::path& fallbackFile,
                                                      const std::set<std::string>& durableKeys, const common::Warn& warn);
// ShellExecuteW, for web addresses only; refusals reach `warn`.
std::unique_ptr<platform::UrlOpener> makeUrlOpener(platform::RunLoop& loop, common::Warn warn);
// mailto: addresses.
std::unique_ptr<platform::MailComposer> makeMailComposer(platform::RunLoop& loop);
// No toasts yet: each notification is kept and written to `warn`.
std::unique_ptr<common::NotificationPresenter> makeNotificationPresenter(platform::RunLoop& loop,
                                                                         const std::string& appName,
                                                                         std::chrono::milliseconds callTimeout,
                                                                         common::Warn warn);

}  // namespace tolvex::system
