#include "util/TolvexKeychainItem.h"

namespace tolvex {

KeychainItem::KeychainItem(platform::KeychainStore& store, std::string key) : store_(store), key_(std::move(key)) {
  platform::KeychainLookup item = store_.lookupRetried(key_);
  unreadable_ = item.hasFailed();
  account_ = std::move(item.value);
}

void KeychainItem::setAccount(const OptString& value) {
  if (!value || *value == account_) return;
  account_ = *value;
  store_.write(key_, account_);
}

void KeychainItem::reset() {
  store_.remove(key_);
  account_.clear();
}

}  // namespace tolvex
