#pragma once

#include <filesystem>
#include <memory>

#include "tolvex/common/warn.h"
#include "tolvex/platform/preferences_store.h"

namespace tolvex::common {

struct PreferencesDomain;

// The preferences domain as one JSON object file: texts as JSON strings,
// integers as JSON numbers; other entries are kept but not answered.
//
// The file is read once, when the first store for its path opens (which also
// removes the temp files of writers killed half-way); stores of
// the same path in one process share that memory, so each sees the others'
// writes at once. All stores write under one process-wide lock. A file is
// never written over unless it was read: one that cannot be parsed is set
// aside as "<name>.corrupt-<UTC time>" (see setFileAside), `warn` is told
// where, and the store starts empty. One that cannot be read (after two more
// tries) or set aside stays as it is, for the next run to read: the store
// reads as empty, and writes change only the values in memory, for this run,
// and answer false. Other processes' writes are not merged. A write that
// leaves the file's contents as they are touches no file.
class FilePreferencesStore final : public platform::PreferencesStore {
 public:
  FilePreferencesStore(std::filesystem::path path, Warn warn);
  FilePreferencesStore(const FilePreferencesStore&) = delete;
  FilePreferencesStore& operator=(const FilePreferencesStore&) = delete;

  [[nodiscard]] bool available() const override;
  [[nodiscard]] std::optional<platform::PreferenceValue> get(const std::string& key) const override;
  bool write(const std::string& key, const std::optional<platform::PreferenceValue>& value) override;
  void stage(const std::string& key, const std::optional<platform::PreferenceValue>& value) override;
  bool flush() override;
  bool removeDomain() override;

 private:
  // Under the lock: replaces the file unless it holds the values already.
  bool flushLocked();

  std::filesystem::path path_;
  std::shared_ptr<PreferencesDomain> domain_;
};

}  // namespace tolvex::common
