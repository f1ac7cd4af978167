#include "tolvex/system/services.h"

#include "tolvex/windows/credential_keychain_store.h"
#include "tolvex/windows/logged_notifications.h"
#include "tolvex/windows/mailto_composer.h"
#include "tolvex/windows/shell_url_opener.h"

namespace tolvex::system {

// The Credential Manager, named by the application. It is always there, so
// nothing needs the fallback file: fallbackFile and durableKeys go unused.
std::unique_ptr<platform::KeychainStore> makeKeychain(const std::string& appId,
                                                      const std::filesystem::path& /*fallbackFile*/,
                                                      const std::set<std::string>& /*durableKeys*/,
                                                      const common::Warn& /*warn*/) {
  return std::make_unique<windows_host::CredentialKeychainStore>(appId);
}

// ShellExecuteW, for web addresses only; refusals reach `warn`.
std::unique_ptr<platform::UrlOpener> makeUrlOpener(platform::RunLoop& /*loop*/, common::Warn warn) {
  return std::make_unique<windows_host::ShellUrlOpener>(std::move(warn));
}

// mailto: addresses.
std::unique_ptr<platform::MailComposer> makeMailComposer(platform::RunLoop& loop) {
  return std::make_unique<windows_host::MailtoComposer>(loop);
}

// No toasts yet: each notification is kept and written to `warn`.
std::unique_ptr<common::NotificationPresenter> makeNotificationPresenter(platform::RunLoop& /*loop*/,
                                                                         const std::string& /*appName*/,
                                                                         std::chrono::milliseconds /*callTimeout*/,
                                                                         common::Warn warn) {
  return std::make_unique<windows_host::LoggedNotifications>(std::move(warn));
}

}  // namespace tolvex::system
