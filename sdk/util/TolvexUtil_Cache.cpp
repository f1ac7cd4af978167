#include <array>
#include <random>

#include <fmt/format.h>

#include "runtime/TolvexRuntime.h"
#include "util/TolvexJSON.h"
#include "util/TolvexKeychainItem.h"
#include "util/TolvexLog.h"
#include "util/TolvexPlatformTypeCache.h"
#include "util/TolvexUtil.h"

namespace {

tolvex::platform::PreferencesStore& preferences() { return tolvex::host().preferences(); }

std::string newUUID() {
  std::random_device entropy;
  std::array<unsigned char, 16> bytes{};
  for (auto& byte : bytes) byte = static_cast<unsigned char>(entropy());
  // The low four bits stay random and the high four become 4: 0xAB turns into 0x4B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the usual 8-4-4-4-12 grouping of digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += fmt::format("{:02X}", bytes[i]);
  }
  return text;
}

}  // namespace

std::optional<TolvexUtil::CacheValue> TolvexUtil::getCacheData(const std::string& key) {
  auto& store = preferences();
  if (!store.available()) return std::nullopt;
  return store.get(key);
}

bool TolvexUtil::setCacheData(const std::string& key, const std::optional<CacheValue>& value) {
  auto& store = preferences();
  // The write is made even when the store is unavailable, but then without a value; the answer is
  // the store's own.
  return store.write(key, store.available() ? value : std::nullopt);
}

void TolvexUtil::stageCacheData(const std::string& key, const std::optional<CacheValue>& value) {
  auto& store = preferences();
  store.stage(key, store.available() ? value : std::nullopt);
}

bool TolvexUtil::flushCacheData() { return preferences().flush(); }

// The entry is overwritten with -1 and not removed, so code that reads it must take -1 as cleared.
void TolvexUtil::clearCacheData(const std::string& key) { setCacheData(key, CacheValue(std::int64_t{-1})); }

void TolvexUtil::clearAllCacheData() {
  preferences().removeDomain();
  // The adopted platform type is reset along with the preferences, so that it does not outlive
  // them.
  tolvex::adoptPlatformType(tolvex::kPlatformNone);
}

std::int64_t TolvexUtil::integerValue(const CacheValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  return tolvex::lenientIntegerFromText(std::get<std::string>(value));
}

std::string TolvexUtil::textValue(const CacheValue& value) {
  // A number is written in decimal, so a cleared entry reads as "-1".
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  return std::get<std::string>(value);
}

std::string TolvexUtil::getKeychainCache(const std::string& key) {
  if (key.empty()) return std::string();
  const tolvex::KeychainItem item(tolvex::host().keychain(), key);
  if (item.unreadable()) TolvexLog::pushLog("[getKeychainCache] key : %@ cannot be read", key);
  const std::string& value = item.account();
  if (value.empty() || value == "clear") return std::string();
  TolvexLog::pushLog("[getKeychainCache] key : %@, value : %@", key, value);
  return value;
}

std::string TolvexUtil::updateKeychainCache(const std::string& key, const tolvex::OptString& value) {
  if (key.empty()) return std::string();
  tolvex::KeychainItem item(tolvex::host().keychain(), key);
  item.setAccount(value);
  // The answer is read back from the item and not taken from the argument, so it shows what the
  // item holds.
  if (!item.account().empty()) {
    TolvexLog::pushLog("[updateKeychainCache] key : %@, value : %@", key, item.account());
    return item.account();
  }
  item.setAccount(value);
  TolvexLog::pushLog("[updateKeychainCache] key : %@, value : %@", key, value);
  return std::string();
}

void TolvexUtil::clearKeychainCache(const std::string& key) {
  if (key.empty()) return;
  tolvex::KeychainItem(tolvex::host().keychain(), key).reset();
}

bool TolvexUtil::updateFirstInstalled(const tolvex::OptString& /*unused*/) {
  return updateKeychainCache(tolvex::settings().appId, std::string("installed")).empty();
}

std::string TolvexUtil::getDeviceUUID() {
  tolvex::KeychainItem item(tolvex::host().keychain(), "uuid");
  if (!item.account().empty()) return item.account();
  const std::string uuid = newUUID();
  if (item.unreadable()) {
    // The stored identifier may be there still, and the player's guest
    // account with it: this run goes on with one of its own, never written.
    TolvexLog::pushLog("[getDeviceUUID] the device identifier cannot be read; this run uses a temporary one, never stored");
    return uuid;
  }
  item.setAccount(uuid);
  return uuid;
}
