#pragma once

#include <optional>
#include <string>

#include "tolvex/common/keychain_backend.h"

namespace tolvex::linux_host {

// Keychain items in the Secret Service's default collection, through
// libsecret: schema "org.tolvex.Keychain" with attributes "app" (the
// application id, so applications never see each other's items) and "key".
// Every call gives up after about two seconds: the service may wait on an
// unlock prompt or not answer at all. libsecret is loaded when the first
// store is made or whyUnavailable() gets past the bus check; where it cannot
// be, every call fails.
class SecretServiceKeychainStore final : public common::KeychainBackend {
 public:
  explicit SecretServiceKeychainStore(std::string appId);

  // Why the service cannot be used without prompting the user, none when it
  // can: no session bus, no libsecret, no service, no default collection or
  // a locked one.
  // Reads no item, so other applications' items changing meanwhile do not
  // matter; an error answer is tried again twice, a deadline never. Never
  // autolaunches a bus.
  static std::optional<std::string> whyUnavailable();

  [[nodiscard]] platform::KeychainLookup lookup(const std::string& key) override;
  bool write(const std::string& key, const std::string& value) override;
  bool remove(const std::string& key) override;
  [[nodiscard]] std::string backendName() const override { return "secret-service"; }

 private:
  std::string appId_;
  bool loaded_;
};

}  // namespace tolvex::linux_host
