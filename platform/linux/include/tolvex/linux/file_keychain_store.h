#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

#include "tolvex/linux/keychain_backend.h"
#include "tolvex/linux/warn.h"

namespace tolvex::linux_host {

// Keychain items in one owner-only JSON object file (key → value), for hosts
// without a usable Secret Service. The directory is made 0700 and the file is
// only ever created 0600 and replaced atomically. Every call reads the file
// afresh under a process-wide lock, so stores of one path agree. A file that
// cannot be parsed reads as empty (`warn` is told once) and the next write
// replaces it.
class FileKeychainStore final : public KeychainBackend {
 public:
  explicit FileKeychainStore(std::filesystem::path path, Warn warn = {});

  [[nodiscard]] std::optional<std::string> read(const std::string& key) override;
  bool write(const std::string& key, const std::string& value) override;
  bool remove(const std::string& key) override;
  [[nodiscard]] std::string backendName() const override { return "file"; }

 private:
  // Called under the lock.
  nlohmann::json loadItems();

  std::filesystem::path path_;
  Warn warn_;
  bool warned_ = false;
};

}  // namespace tolvex::linux_host
