#include "tolvex/common/file_preferences_store.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tolvex/common/atomic_file.h"
#include "json_object_file.h"

namespace tolvex::common {

struct PreferencesDomain {
  nlohmann::json values = nlohmann::json::object();
  // What the file holds, as last read or written; none when that is not known
  // (a file that could not be read, a write that failed).
  std::optional<nlohmann::json> onDisk;
  // Whether the folder could be written, as last seen; checked again after each write.
  bool available = false;
  // False while a file that could not be used stays where it is: writes
  // then change the values in memory only.
  bool replaceable = true;
};

namespace {

// Guards every domain and the registry: the process-wide lock.
std::mutex& storeMutex() {
  static std::mutex mutex;
  return mutex;
}

// Open domains by file, so stores of one path share their memory; an entry
// expires with the last store of its path.
std::map<std::string, std::weak_ptr<PreferencesDomain>>& openDomains() {
  static std::map<std::string, std::weak_ptr<PreferencesDomain>> domains;
  return domains;
}

std::string registryKey(const std::filesystem::path& path) {
  std::error_code error;
  auto canonical = std::filesystem::weakly_canonical(path, error);
  if (error) {
    canonical = std::filesystem::absolute(path, error).lexically_normal();
  }
  return canonical.string();
}

std::optional<platform::PreferenceValue> preferenceFrom(const nlohmann::json& value) {
  if (value.is_string()) {
    return value.get<std::string>();
  }
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    return value.get<std::int64_t>();
  }
  return std::nullopt;
}

}  // namespace

FilePreferencesStore::FilePreferencesStore(std::filesystem::path path, Warn warn) : path_(std::move(path)) {
  const std::lock_guard lock(storeMutex());
  auto& slot = openDomains()[registryKey(path_)];
  domain_ = slot.lock();
  if (domain_) {
    return;
  }
  domain_ = std::make_shared<PreferencesDomain>();
  slot = domain_;
  removeStaleTemporaries(path_);
  auto loaded = loadJsonObjectFile(path_);
  domain_->values = std::move(loaded.object);
  domain_->available = directoryUsable(path_.parent_path());
  if (!loaded.problem) {
    domain_->onDisk = domain_->values;
    return;
  }
  // Never written over: every other key in it would be lost with it. A
  // damaged file is set aside; one that could not be read may read again
  // in the next run, so it stays where it is.
  if (loaded.malformed) {
    if (const auto aside = setFileAside(path_)) {
      if (warn) {
        warn(fmt::format("preferences: {}; kept it as {} and started empty", *loaded.problem, aside->string()));
      }
      return;
    }
  }
  domain_->replaceable = false;
  if (warn) {
    warn(fmt::format("preferences: {}{}; leaving it as it is and keeping this run's values in memory only",
                     *loaded.problem, loaded.malformed ? " and could not be set aside" : ""));
  }
}

bool FilePreferencesStore::available() const {
  const std::lock_guard lock(storeMutex());
  return domain_->available;
}

std::optional<platform::PreferenceValue> FilePreferencesStore::get(const std::string& key) const {
  const std::lock_guard lock(storeMutex());
  const auto found = domain_->values.find(key);
  if (found == domain_->values.end()) {
    return std::nullopt;
  }
  return preferenceFrom(*found);
}

namespace {

// Printable ASCII, which every JSON text holds as it is.
bool plainText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// A key or text JSON cannot hold (bytes that are not UTF-8) is refused before
// it reaches memory, where it would block every later flush.
bool change(nlohmann::json& values, const std::string& key, const std::optional<platform::PreferenceValue>& value) {
  if (!value) {
    values.erase(key);
    return true;
  }
  nlohmann::json entry;
  std::visit([&](const auto& v) { entry = v; }, *value);
  const auto found = values.find(key);
  if (found != values.end() && *found == entry) {
    return true;
  }
  const auto* text = std::get_if<std::string>(&*value);
  if (!plainText(key) || (text && !plainText(*text))) {
    nlohmann::json checked = nlohmann::json::object();
    checked[key] = entry;
    if (!dumpJsonObject(checked)) {
      return false;
    }
  }
  values[key] = std::move(entry);
  return true;
}

}  // namespace

bool FilePreferencesStore::write(const std::string& key, const std::optional<platform::PreferenceValue>& value) {
  const std::lock_guard lock(storeMutex());
  return change(domain_->values, key, value) && flushLocked();
}

void FilePreferencesStore::stage(const std::string& key, const std::optional<platform::PreferenceValue>& value) {
  const std::lock_guard lock(storeMutex());
  change(domain_->values, key, value);
}

bool FilePreferencesStore::flush() {
  const std::lock_guard lock(storeMutex());
  return flushLocked();
}

bool FilePreferencesStore::flushLocked() {
  PreferencesDomain& domain = *domain_;
  if (domain.onDisk && *domain.onDisk == domain.values) {
    return true;
  }
  if (!domain.replaceable) {
    return false;
  }
  const auto text = dumpJsonObject(domain.values);
  const bool written = text && replaceFileAtomically(path_, *text);
  if (written) {
    domain.onDisk = domain.values;
  } else {
    domain.onDisk.reset();
  }
  domain.available = written || directoryUsable(path_.parent_path());
  return written;
}

bool FilePreferencesStore::removeDomain() {
  const std::lock_guard lock(storeMutex());
  domain_->values = nlohmann::json::object();
  if (!removeFileDurably(path_)) {
    return false;
  }
  domain_->onDisk = nlohmann::json::object();
  domain_->replaceable = true;
  return true;
}

}  // namespace tolvex::common
