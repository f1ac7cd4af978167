#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tolvex/platform/keychain_store.h"

namespace tolvex::desktop {

// A sign-in client's state between runs: one JSON object in one keychain item.
class StoredSignIn {
 public:
  StoredSignIn(platform::KeychainStore& keychain, std::string key);

  // The stored object; none when there is none or it is not a JSON object.
  [[nodiscard]] std::optional<nlohmann::json> load() const;
  bool save(const nlohmann::json& state);
  void forget();

 private:
  platform::KeychainStore& keychain_;
  std::string key_;
};

}  // namespace tolvex::desktop
