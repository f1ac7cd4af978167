#pragma once

#include <optional>
#include <string>

namespace tolvex::platform {

// Secure item storage private to the application: one item per key holding
// one text. Errors are not reported beyond the boolean results.
class KeychainStore {
 public:
  virtual ~KeychainStore() = default;

  // The item's value, or none when there is no item.
  [[nodiscard]] virtual std::optional<std::string> read(const std::string& key) = 0;
  // Creates or updates the item.
  virtual bool write(const std::string& key, const std::string& value) = 0;
  // Deletes the item; deleting a missing item succeeds.
  virtual bool remove(const std::string& key) = 0;
};

}  // namespace tolvex::platform
