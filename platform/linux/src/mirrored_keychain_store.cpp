#include "tolvex/linux/mirrored_keychain_store.h"

namespace tolvex::linux_host {

MirroredKeychainStore::MirroredKeychainStore(std::unique_ptr<common::KeychainBackend> primary,
                                             std::unique_ptr<common::KeychainBackend> secondary,
                                             std::set<std::string> durableKeys)
    : primary_(std::move(primary)), secondary_(std::move(secondary)), durableKeys_(std::move(durableKeys)) {}

std::optional<std::string> MirroredKeychainStore::read(const std::string& key) {
  if (auto value = primary_->read(key)) {
    // The primary's value is the one in use: the mirror follows it.
    if (durable(key) && secondary_->read(key) != value) {
      secondary_->write(key, *value);
    }
    return value;
  }
  auto value = secondary_->read(key);
  if (value && primary_->write(key, *value) && !durable(key)) {
    secondary_->remove(key);
  }
  return value;
}

bool MirroredKeychainStore::write(const std::string& key, const std::string& value) {
  const bool written = primary_->write(key, value);
  if (durable(key)) {
    return secondary_->write(key, value) || written;
  }
  // Best effort: the item is kept either way.
  if (written) {
    secondary_->remove(key);
  }
  return written;
}

bool MirroredKeychainStore::remove(const std::string& key) {
  const bool removed = primary_->remove(key);
  return secondary_->remove(key) && removed;
}

}  // namespace tolvex::linux_host
