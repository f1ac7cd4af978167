#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tolvex::platform {

// What a read of one keychain item found. A read that failed is not an
// absent item: the item may well be there, and writing a new one over it
// would lose it.
struct KeychainLookup {
  enum class Outcome { found, absent, failed };

  static KeychainLookup found(std::string value) { return {Outcome::found, std::move(value)}; }
  static KeychainLookup absent() { return {Outcome::absent, {}}; }
  static KeychainLookup failed() { return {Outcome::failed, {}}; }

  [[nodiscard]] bool wasFound() const { return outcome == Outcome::found; }
  [[nodiscard]] bool hasFailed() const { return outcome == Outcome::failed; }
  bool operator==(const KeychainLookup&) const = default;

  Outcome outcome = Outcome::absent;
  std::string value;  // the item's, when found
};

// Secure item storage private to the application: one item per key holding
// one text. Errors are not reported beyond the lookup's outcome and the
// boolean results.
class KeychainStore {
 public:
  virtual ~KeychainStore() = default;

  // The item's value, no item, or a read that failed.
  [[nodiscard]] virtual KeychainLookup lookup(const std::string& key) = 0;
  // Creates or updates the item.
  virtual bool write(const std::string& key, const std::string& value) = 0;
  // Deletes the item; deleting a missing item succeeds.
  virtual bool remove(const std::string& key) = 0;

  // A lookup tried again while it fails, so that a passing fault (a busy
  // Secret Service, an interrupted read) is not taken for a lasting one.
  [[nodiscard]] KeychainLookup lookupRetried(const std::string& key, int attempts = 3) {
    KeychainLookup item = lookup(key);
    for (int attempt = 1; attempt < attempts && item.hasFailed(); ++attempt) item = lookup(key);
    return item;
  }

  // The item's value; none for no item and for a read that failed alike,
  // for callers to whom both mean the same (a sign-in asked for again).
  [[nodiscard]] std::optional<std::string> read(const std::string& key) {
    KeychainLookup item = lookup(key);
    return item.wasFound() ? std::optional(std::move(item.value)) : std::nullopt;
  }
};

}  // namespace tolvex::platform
