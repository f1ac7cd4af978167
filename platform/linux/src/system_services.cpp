/*
 * Chooses the Linux implementations behind the platform-neutral service interfaces. Each function
 * builds one and returns it as an owning pointer to its interface, so callers need none of the
 * linux_host types.
 */
#include "tolvex/system/services.h"

#include "tolvex/linux/freedesktop_notifications.h"
#include "tolvex/linux/keychain_factory.h"
#include "tolvex/linux/spawn_url_opener.h"
#include "tolvex/linux/xdg_email_composer.h"

namespace tolvex::system {

// The Secret Service, mirrored onto the owner-only file for durableKeys (see
// linux_host::makeKeychainStore).
std::unique_ptr<platform::KeychainStore> makeKeychain(const std::string& appId,
                                                      const std::filesystem::path& fallbackFile,
                                                      const std::set<std::string>& durableKeys, const common::Warn& warn) {
  return linux_host::makeKeychainStore(appId, fallbackFile, durableKeys, warn);
}

// xdg-open; failures it reports later reach `warn`.
std::unique_ptr<platform::UrlOpener> makeUrlOpener(platform::RunLoop& loop, common::Warn warn) {
  // The program's name is not passed, which leaves it to the constructor's default.
  return std::make_unique<linux_host::SpawnUrlOpener>(loop, std::move(warn));
}

// xdg-email.
std::unique_ptr<platform::MailComposer> makeMailComposer(platform::RunLoop& loop) {
  // Takes no `warn`: the composer reports a failure through the `finished` callback given to
  // compose.
  return std::make_unique<linux_host::XdgEmailComposer>(loop);
}

// The desktop's notification service over D-Bus, each call within `callTimeout`.
std::unique_ptr<common::NotificationPresenter> makeNotificationPresenter(platform::RunLoop& loop,
                                                                         const std::string& appName,
                                                                         std::chrono::milliseconds callTimeout,
                                                                         common::Warn warn) {
  // Options is filled by position, the name first and the deadline second, so its members' order
  // matters here.
  return std::make_unique<linux_host::FreedesktopNotifications>(
      loop, linux_host::FreedesktopNotifications::Options{appName, callTimeout}, std::move(warn));
}

}  // namespace tolvex::system
