#pragma once

#include <string>

#include "tolvex/TolvexTypes.h"
#include "tolvex/platform/keychain_store.h"

namespace tolvex {

// An open keychain item: reads the stored item once (a read that fails is
// tried twice more), then answers from its own values, the way a keychain
// item handle does.
class KeychainItem {
 public:
  KeychainItem(platform::KeychainStore& store, std::string key);

  [[nodiscard]] const std::string& account() const { return account_; }
  // The store could not say whether the item exists: its blank account is
  // no proof that there is none.
  [[nodiscard]] bool unreadable() const { return unreadable_; }
  // A missing value is ignored and an unchanged one writes nothing. A failed
  // write still changes the handle's value.
  void setAccount(const OptString& value);
  // Deletes the item and blanks the handle.
  void reset();

 private:
  platform::KeychainStore& store_;
  std::string key_;
  std::string account_;
  bool unreadable_ = false;
};

}  // namespace tolvex
