#include "tolvex/system/services.h"

#include "tolvex/linux/freedesktop_notifications.h"
#include "tolvex/linux/keychain_factory.h"
#include "tolvex/linux/spawn_url_opener.h"
#include "tolvex/linux/xdg_email_composer.h"

namespace tolvex::system {

std::unique_ptr<platform::KeychainStore> makeKeychain(const std::string& appId,
                                                      const std::filesystem::path& fallbackFile,
                                                      const std::set<std::string>& durableKeys, const common::Warn& warn) {
  return linux_host::makeKeychainStore(appId, fallbackFile, durableKeys, warn);
}

std::unique_ptr<platform::UrlOpener> makeUrlOpener(platform::RunLoop& loop, common::Warn warn) {
  return std::make_unique<linux_host::SpawnUrlOpener>(loop, std::move(warn));
}

std::unique_ptr<platform::MailComposer> makeMailComposer(platform::RunLoop& loop) {
  return std::make_unique<linux_host::XdgEmailComposer>(loop);
}

std::unique_ptr<common::NotificationPresenter> makeNotificationPresenter(platform::RunLoop& loop,
                                                                         const std::string& appName,
                                                                         std::chrono::milliseconds callTimeout,
                                                                         common::Warn warn) {
  return std::make_unique<linux_host::FreedesktopNotifications>(
      loop, linux_host::FreedesktopNotifications::Options{appName, callTimeout}, std::move(warn));
}

}  // namespace tolvex::system
