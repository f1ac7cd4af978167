/*
 * Names the backend behind a store through a run-time cast, "unknown" when it is no
 * KeychainBackend.
 */
#include "tolvex/linux/keychain_backend.h"

namespace tolvex::linux_host {

std::string keychainBackendName(const platform::KeychainStore& store) {
  const auto* backend = dynamic_cast<const KeychainBackend*>(&store);
  return backend != nullptr ? backend->backendName() : "unknown";
}

}  // namespace tolvex::linux_host
