/*
 * Keeps keychain items as string members of one JSON object file, which each call reads afresh
 * under a process-wide lock and each change writes back whole.
 */
#include "tolvex/linux/file_keychain_store.h"

#include <mutex>

#include <fmt/format.h>

#include "atomic_file.h"
#include "json_object_file.h"

namespace tolvex::linux_host {
namespace {

// One mutex serves all stores of the process, since two may name the same file and overlapping
// load-change-replace rounds would lose a change.
std::mutex& keychainFileMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

FileKeychainStore::FileKeychainStore(std::filesystem::path path, Warn warn)
    : path_(std::move(path)), warn_(std::move(warn)) {}

nlohmann::json FileKeychainStore::loadItems() {
  auto loaded = loadJsonObjectFile(path_);
  // Every call loads the file again, so warned_ limits the warning to one per store.
  if (loaded.problem && !warned_ && warn_) {
    warned_ = true;
    warn_(fmt::format("keychain: {}; reading it as empty, the next write replaces it", *loaded.problem));
  }
  return std::move(loaded.object);
}

std::optional<std::string> FileKeychainStore::read(const std::string& key) {
  const std::lock_guard lock(keychainFileMutex());
  const auto items = loadItems();
  const auto found = items.find(key);
  if (found == items.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

bool FileKeychainStore::write(const std::string& key, const std::string& value) {
  const std::lock_guard lock(keychainFileMutex());
  auto items = loadItems();
  items[key] = value;
  const auto text = dumpJsonObject(items);
  return text && replaceFileAtomically(path_, *text);
}

bool FileKeychainStore::remove(const std::string& key) {
  const std::lock_guard lock(keychainFileMutex());
  auto items = loadItems();
  // An absent key needs no change, so the file is not rewritten.
  if (items.erase(key) == 0) {
    return true;
  }
  const auto text = dumpJsonObject(items);
  return text && replaceFileAtomically(path_, *text);
}

}  // namespace tolvex::linux_host
