/*
 * Keeps one JSON object in the platform's keychain under one key, as its dumped text, and reads it
 * back.
 */
#include "tolvex/desktop/stored_sign_in.h"

namespace tolvex::desktop {

StoredSignIn::StoredSignIn(platform::KeychainStore& keychain, std::string key)
    : keychain_(keychain), key_(std::move(key)) {}

StoredSignIn::Loaded StoredSignIn::lookup() const {
  const platform::KeychainLookup item = keychain_.lookupRetried(key_);
  if (!item.wasFound()) return {item.hasFailed(), std::nullopt};
  // With exceptions off, unreadable text gives a discarded value, which the object check below
  // turns away.
  nlohmann::json state = nlohmann::json::parse(item.value, nullptr, false);
  if (!state.is_object()) return {};
  return {false, std::move(state)};
}

bool StoredSignIn::save(const nlohmann::json& state) { return keychain_.write(key_, state.dump()); }

void StoredSignIn::forget() { keychain_.remove(key_); }

}  // namespace tolvex::desktop
