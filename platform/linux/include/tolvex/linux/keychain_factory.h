#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tolvex/linux/warn.h"
#include "tolvex/platform/keychain_store.h"

namespace tolvex::linux_host {

// The Secret Service store when the service can be used without prompting
// (see SecretServiceKeychainStore::whyUnavailable), else a FileKeychainStore
// at fallbackPath, `warn` told once why. keychainBackendName() names it.
std::unique_ptr<platform::KeychainStore> makeKeychainStore(const std::string& appId,
                                                           const std::filesystem::path& fallbackPath,
                                                           const Warn& warn);

}  // namespace tolvex::linux_host
