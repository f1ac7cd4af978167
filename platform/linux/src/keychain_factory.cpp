/*
 * Picks the store for secrets at startup of the caller's choosing: the Secret Service paired with
 * a file when the service is usable, the file alone when it is not.
 */
#include "tolvex/linux/keychain_factory.h"

#include <fmt/format.h>

#include "tolvex/common/file_keychain_store.h"
#include "tolvex/linux/mirrored_keychain_store.h"
#include "tolvex/linux/secret_service_keychain_store.h"

namespace tolvex::linux_host {

std::unique_ptr<platform::KeychainStore> makeKeychainStore(const std::string& appId,
                                                           const std::filesystem::path& fallbackPath,
                                                           const std::set<std::string>& durableKeys,
                                                           const common::Warn& warn) {
  // Built before the probe because both outcomes need it: by itself it is the whole store,
  // otherwise it moves into the mirror as the secondary.
  auto file = std::make_unique<common::FileKeychainStore>(fallbackPath, warn);
  const auto problem = SecretServiceKeychainStore::whyUnavailable();
  if (problem) {
    if (warn) {
      warn(fmt::format("keychain: {}; keeping items in the owner-only file {}", *problem, fallbackPath.string()));
    }
    return file;
  }
  return std::make_unique<MirroredKeychainStore>(std::make_unique<SecretServiceKeychainStore>(appId), std::move(file),
                                                 durableKeys);
}

}  // namespace tolvex::linux_host
