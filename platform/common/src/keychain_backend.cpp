/*
 * Looks up a store's backend name by run-time type; a store that is no KeychainBackend gives
 * "unknown".
 */
#include "tolvex/common/keychain_backend.h"

namespace tolvex::common {

std::string keychainBackendName(const platform::KeychainStore& store) {
  const auto* backend = dynamic_cast<const KeychainBackend*>(&store);
  return backend != nullptr ? backend->backendName() : "unknown";
}

}  // namespace tolvex::common
