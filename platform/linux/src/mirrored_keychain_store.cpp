#include "tolvex/linux/mirrored_keychain_store.h"

namespace tolvex::linux_host {

MirroredKeychainStore::MirroredKeychainStore(std::unique_ptr<common::KeychainBackend> primary,
                                             std::unique_ptr<common::KeychainBackend> secondary,
                                             std::set<std::string> durableKeys)
    : primary_(std::move(primary)), secondary_(std::move(secondary)), durableKeys_(std::move(durableKeys)) {}

platform::KeychainLookup MirroredKeychainStore::lookup(const std::string& key) {
  const platform::KeychainLookup primary = primary_->lookup(key);
  if (primary.wasFound()) {
    // The primary's value is the one in use: the mirror follows it.
    if (durable(key) && secondary_->lookup(key) != primary) {
      secondary_->write(key, primary.value);
    }
    return primary;
  }
  const platform::KeychainLookup secondary = secondary_->lookup(key);
  if (secondary.wasFound()) {
    // Copied only into a primary known not to hold the item: one that failed
    // to answer may hold another value, which is not written over.
    if (!primary.hasFailed() && primary_->write(key, secondary.value) && !durable(key)) {
      secondary_->remove(key);
    }
    return secondary;
  }
  return primary.hasFailed() || secondary.hasFailed() ? platform::KeychainLookup::failed()
                                                      : platform::KeychainLookup::absent();
}

bool MirroredKeychainStore::write(const std::string& key, const std::string& value) {
  const bool written = primary_->write(key, value);
  if (durable(key)) {
    // The secondary is written first in this expression, so a successful primary write does not
    // skip it. One stored copy is enough for success.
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
  // The remove call stands before the &&, so it runs even when the primary failed.
  return secondary_->remove(key) && removed;
}

}  // namespace tolvex::linux_host
