#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "tolvex/common/warn.h"
#include "tolvex/platform/keychain_store.h"

namespace tolvex::linux_host {

// The Secret Service store when the service can be used without prompting
// (see SecretServiceKeychainStore::whyUnavailable), mirrored onto the
// FileKeychainStore at fallbackPath (see MirroredKeychainStore: durableKeys
// are kept in both); else that file store alone, `warn` told once why.
// keychainBackendName() names the backend in use.
std::unique_ptr<platform::KeychainStore> makeKeychainStore(const std::string& appId,
                                                           const std::filesystem::path& fallbackPath,
                                                           const std::set<std::string>& durableKeys,
                                                           const common::Warn& warn);

}  // namespace tolvex::linux_host
