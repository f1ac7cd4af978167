#pragma once

// The system's services under one set of names, so that a host composed of
// them builds on every system: this is Linux's (platform/windows has the
// same header for Windows).
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "tolvex/common/notification_presenter.h"
#include "tolvex/common/warn.h"
#include "tolvex/linux/linux_device_facts.h"
#include "tolvex/linux/linux_reachability.h"
#include "tolvex/linux/linux_wall_clock.h"
#include "tolvex/linux/locale_dates.h"
#include "tolvex/linux/poll_run_loop.h"
#include "tolvex/linux/stderr_console.h"
#include "tolvex/platform/keychain_store.h"
#include "tolvex/platform/mail_composer.h"
#include "tolvex/platform/url_opener.h"

namespace tolvex::system {

inline constexpr const char* kName = "linux";

using RunLoop = linux_host::PollRunLoop;
using WallClock = linux_host::LinuxWallClock;
using Reachability = linux_host::LinuxReachability;
using DeviceFacts = linux_host::LinuxDeviceFacts;
using Console = linux_host::StderrConsole;
using linux_host::localeMediumDate;

// The Secret Service, mirrored onto the owner-only file for durableKeys (see
// linux_host::makeKeychainStore).
std::unique_ptr<platform::KeychainStore> makeKeychain(const std::string& appId,
                                                      const std::filesystem::path& fallbackFile,
                                                      const std::set<std::string>& durableKeys, const common::Warn& warn);
// xdg-open; failures it reports later reach `warn`.
std::unique_ptr<platform::UrlOpener> makeUrlOpener(platform::RunLoop& loop, common::Warn warn);
// xdg-email.
std::unique_ptr<platform::MailComposer> makeMailComposer(platform::RunLoop& loop);
// The desktop's notification service over D-Bus, each call within `callTimeout`.
std::unique_ptr<common::NotificationPresenter> makeNotificationPresenter(platform::RunLoop& loop,
                                                                         const std::string& appName,
                                                                         std::chrono::milliseconds callTimeout,
                                                                         common::Warn warn);

}  // namespace tolvex::system
