#pragma once

#include <memory>
#include <set>
#include <string>

#include "tolvex/common/keychain_backend.h"

namespace tolvex::linux_host {

// The keychain in use (the primary, the Secret Service) over a second store
// that is there whichever backend a run picks (the owner-only file), so that
// items survive a change of backend between runs:
// - a read that misses in the primary looks in the second store and copies
//   what it finds into the primary;
// - durable items (non-secret ones such as the device identifier) are
//   written to both and kept equal, since the primary cannot be read in a run
//   that has to do without it;
// - every other item lives in the primary only: one found in the second
//   store is moved, and writing or removing one removes the second store's
//   copy, so no secret stays in the file and no old copy comes back;
// - a lookup fails when either store failed and neither found the item.
class MirroredKeychainStore final : public common::KeychainBackend {
 public:
  MirroredKeychainStore(std::unique_ptr<common::KeychainBackend> primary, std::unique_ptr<common::KeychainBackend> secondary,
                        std::set<std::string> durableKeys);

  [[nodiscard]] platform::KeychainLookup lookup(const std::string& key) override;
  // A durable item counts as written when either store holds it.
  bool write(const std::string& key, const std::string& value) override;
  bool remove(const std::string& key) override;
  // The primary's.
  [[nodiscard]] std::string backendName() const override { return primary_->backendName(); }

 private:
  [[nodiscard]] bool durable(const std::string& key) const { return durableKeys_.contains(key); }

  std::unique_ptr<common::KeychainBackend> primary_;
  std::unique_ptr<common::KeychainBackend> secondary_;
  std::set<std::string> durableKeys_;
};

}  // namespace tolvex::linux_host
