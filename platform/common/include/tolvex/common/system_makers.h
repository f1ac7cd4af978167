#pragma once

// The makers of the services a host takes from the system, declared once for
// every system; each system's library defines them (platform/linux,
// platform/windows: src/system_services.cpp) and says there what it makes.
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "tolvex/common/notification_presenter.h"
#include "tolvex/common/warn.h"
#include "tolvex/platform/keychain_store.h"
#include "tolvex/platform/mail_composer.h"
#include "tolvex/platform/run_loop.h"
#include "tolvex/platform/url_opener.h"

namespace tolvex::system {

// The system's keychain for the application; where the system has none that
// answers, the owner-only file `fallbackFile` holds what `durableKeys` names.
std::unique_ptr<platform::KeychainStore> makeKeychain(const std::string& appId,
                                                      const std::filesystem::path& fallbackFile,
                                                      const std::set<std::string>& durableKeys, const common::Warn& warn);
// Opens addresses in the system's browser; failures it reports later reach `warn`.
std::unique_ptr<platform::UrlOpener> makeUrlOpener(platform::RunLoop& loop, common::Warn warn);
// Hands a mail to the system's mail program.
std::unique_ptr<platform::MailComposer> makeMailComposer(platform::RunLoop& loop);
// Shows the desktop's notifications, each call to the system within `callTimeout`.
std::unique_ptr<common::NotificationPresenter> makeNotificationPresenter(platform::RunLoop& loop,
                                                                         const std::string& appName,
                                                                         std::chrono::milliseconds callTimeout,
                                                                         common::Warn warn);

}  // namespace tolvex::system
