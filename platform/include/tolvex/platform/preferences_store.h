#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tolvex::platform {

// A stored preference: a text, or an integer (one SDK operation stores -1).
using PreferenceValue = std::variant<std::string, std::int64_t>;

// The application's persistent key-value domain.
class PreferencesStore {
 public:
  virtual ~PreferencesStore() = default;

  [[nodiscard]] virtual bool available() const = 0;
  [[nodiscard]] virtual std::optional<PreferenceValue> get(const std::string& key) const = 0;
  // Stores the value, or removes the key when there is none, then flushes to
  // disk under the store's process-wide lock. Answers the flush result. What
  // the disk already holds is not written again.
  virtual bool write(const std::string& key, const std::optional<PreferenceValue>& value) = 0;
  // Changes the value in memory only: get() answers it at once, and it
  // reaches the disk with the next write() or flush().
  virtual void stage(const std::string& key, const std::optional<PreferenceValue>& value) = 0;
  // Writes what was staged unless the disk already holds it; answers the flush result.
  virtual bool flush() = 0;
  // Removes the whole persistent domain, entries of other components included.
  virtual bool removeDomain() = 0;
};

}  // namespace tolvex::platform
