#pragma once

#include <string>

#include "tolvex/platform/keychain_store.h"

namespace tolvex::common {

// A keychain store that can say which backend it is, for start-up logs.
class KeychainBackend : public platform::KeychainStore {
 public:
  [[nodiscard]] virtual std::string backendName() const = 0;
};

// The backend's name ("secret-service", "file"), "unknown" for other stores.
std::string keychainBackendName(const platform::KeychainStore& store);

}  // namespace tolvex::common
