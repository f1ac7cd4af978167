#pragma once

#include <string>

#include "tolvex/common/keychain_backend.h"

namespace tolvex::windows_host {

// Keychain items in the user's Windows Credential Manager: one generic
// credential per key, named "<appId>/<key>" so that applications never see
// each other's items, its secret the value's UTF-8 bytes, kept on this
// machine (not roamed). A value longer than a credential holds (2560 bytes)
// is refused.
class CredentialKeychainStore final : public common::KeychainBackend {
 public:
  explicit CredentialKeychainStore(std::string appId);

  // A credential that is not there is absent; any other error a failed read.
  [[nodiscard]] platform::KeychainLookup lookup(const std::string& key) override;
  bool write(const std::string& key, const std::string& value) override;
  bool remove(const std::string& key) override;
  [[nodiscard]] std::string backendName() const override { return "credential-manager"; }

  // The credential's name for the key.
  [[nodiscard]] std::string targetName(const std::string& key) const;

 private:
  std::string appId_;
};

}  // namespace tolvex::windows_host
