#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

#include "tolvex/common/keychain_backend.h"
#include "tolvex/common/warn.h"

namespace tolvex::common {

// Keychain items in one owner-only JSON object file (key → value), for hosts
// without a usable Secret Service. The directory is made 0700 and the file is
// only ever created 0600 and replaced atomically. Every call reads the file
// afresh under a process-wide lock, so stores of one path agree.
//
// Opening the store removes the temp files of writers that were killed
// half-way and checks the file. A file that does not hold a JSON object is
// renamed aside (see setFileAside), `warn` is told where, and the store
// starts empty: a device identifier in it is kept for a person to recover,
// never silently replaced. A file that can be neither read (after two more
// tries) nor set aside fails every lookup (the items may be in it), `warn` is
// told once, and writes fail rather than replace it.
class FileKeychainStore final : public KeychainBackend {
 public:
  explicit FileKeychainStore(std::filesystem::path path, Warn warn = {});

  [[nodiscard]] platform::KeychainLookup lookup(const std::string& key) override;
  bool write(const std::string& key, const std::string& value) override;
  bool remove(const std::string& key) override;
  [[nodiscard]] std::string backendName() const override { return "file"; }

 private:
  struct Items {
    nlohmann::json object;
    bool replaceable = true;  // false: the file could not be used and must stay
  };
  // Called under the lock.
  Items loadItems();
  bool store(const Items& items);

  std::filesystem::path path_;
  Warn warn_;
  bool warnedUnusable_ = false;
};

}  // namespace tolvex::common
