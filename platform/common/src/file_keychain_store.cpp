/*
 * Keeps string items in one JSON object file. Each lookup, write or removal reads the file afresh
 * under a process-wide lock, and a change replaces the whole file atomically. Loaded items carry a
 * flag telling store whether the file may be replaced, so a file that could not be used is not
 * overwritten.
 */
#include "tolvex/common/file_keychain_store.h"

#include <mutex>

#include <fmt/format.h>

#include "tolvex/common/atomic_file.h"
#include "json_object_file.h"

namespace tolvex::common {
namespace {

// Shared by all stores, not one per object: two stores of one path could otherwise both load, and
// the second replacement would drop the first one's change.
std::mutex& keychainFileMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

FileKeychainStore::FileKeychainStore(std::filesystem::path path, Warn warn)
    : path_(std::move(path)), warn_(std::move(warn)) {
  const std::lock_guard lock(keychainFileMutex());
  removeStaleTemporaries(path_);
  // The items are dropped; loading now sets a damaged file aside, or warns, before the first
  // lookup.
  static_cast<void>(loadItems());
}

// Expects the caller to hold the lock, which is not recursive.
FileKeychainStore::Items FileKeychainStore::loadItems() {
  auto loaded = loadJsonObjectFile(path_);
  if (!loaded.problem) {
    return {std::move(loaded.object), true};
  }
  // Only a file that was read and found damaged is moved; an unreadable one may still hold good
  // items.
  if (loaded.malformed) {
    if (const auto aside = setFileAside(path_)) {
      if (warn_) {
        warn_(
            fmt::format("keychain: {}; kept it as {} and started an empty keychain", *loaded.problem, aside->string()));
      }
      return {nlohmann::json::object(), true};
    }
  }
  if (!warnedUnusable_ && warn_) {
    warnedUnusable_ = true;
    warn_(fmt::format("keychain: {}{}; reading it as empty and leaving it as it is, so nothing is saved",
                      *loaded.problem, loaded.malformed ? " and could not be set aside" : ""));
  }
  return {nlohmann::json::object(), false};
}

bool FileKeychainStore::store(const Items& items) {
  if (!items.replaceable) {
    return false;
  }
  // None when a key or value is not valid UTF-8; the file then stays untouched.
  const auto text = dumpJsonObject(items.object);
  return text && replaceFileAtomically(path_, *text);
}

platform::KeychainLookup FileKeychainStore::lookup(const std::string& key) {
  const std::lock_guard lock(keychainFileMutex());
  const auto items = loadItems();
  if (!items.replaceable) {
    // The file is there but could not be used: the item may be in it.
    return platform::KeychainLookup::failed();
  }
  const auto found = items.object.find(key);
  if (found == items.object.end() || !found->is_string()) {
    return platform::KeychainLookup::absent();
  }
  return platform::KeychainLookup::found(found->get<std::string>());
}

bool FileKeychainStore::write(const std::string& key, const std::string& value) {
  const std::lock_guard lock(keychainFileMutex());
  auto items = loadItems();
  items.object[key] = value;
  return store(items);
}

bool FileKeychainStore::remove(const std::string& key) {
  const std::lock_guard lock(keychainFileMutex());
  auto items = loadItems();
  if (items.object.erase(key) == 0) {
    return true;
  }
  return store(items);
}

}  // namespace tolvex::common
