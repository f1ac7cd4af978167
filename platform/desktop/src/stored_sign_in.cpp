/*
 * Keeps one JSON object as text under a single keychain key, and loads it as nullopt when the
 * entry is missing, is malformed or holds JSON that is not an object.
 */
#include "tolvex/desktop/stored_sign_in.h"

namespace tolvex::desktop {

StoredSignIn::StoredSignIn(platform::KeychainStore& keychain, std::string key)
    : keychain_(keychain), key_(std::move(key)) {}

std::optional<nlohmann::json> StoredSignIn::load() const {
  const auto text = keychain_.read(key_);
  if (!text) return std::nullopt;
  nlohmann::json state = nlohmann::json::parse(*text, nullptr, false);
  if (!state.is_object()) return std::nullopt;
  return state;
}

bool StoredSignIn::save(const nlohmann::json& state) { return keychain_.write(key_, state.dump()); }

void StoredSignIn::forget() { keychain_.remove(key_); }

}  // namespace tolvex::desktop
