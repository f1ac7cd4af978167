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

  // What a read found: the stored object, none (nothing stored, or not a
  // JSON object), or a read that failed, after which nothing is to be saved
  // over an item that may well be there.
  struct Loaded {
    bool failed = false;
    std::optional<nlohmann::json> state;
  };
  [[nodiscard]] Loaded lookup() const;
  // The stored object; none when there is none, it is not a JSON object or
  // the read failed.
  [[nodiscard]] std::optional<nlohmann::json> load() const { return lookup().state; }
  bool save(const nlohmann::json& state);
  void forget();

 private:
  platform::KeychainStore& keychain_;
  std::string key_;
};

}  // namespace tolvex::desktop
