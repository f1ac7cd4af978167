/*
 * Stores, reads and deletes secrets through the Windows credential calls, with nothing cached
 * between requests. lookup, write and remove all build the credential's name with targetName, so a
 * change there puts items already stored out of reach.
 */
#include "tolvex/windows/credential_keychain_store.h"

#include <windows.h>
#include <wincred.h>

#include <memory>
#include <vector>

#include "tolvex/common/crypto.h"
#include "tolvex/common/windows_text.h"

namespace tolvex::windows_host {
namespace {

constexpr const wchar_t* kComment = L"Kept by the Tolvex SDK for this application";

// CredReadW allocates the block it returns, which must go back through CredFree, not delete.
struct CredentialFree {
  void operator()(CREDENTIALW* credential) const { CredFree(credential); }
};

}  // namespace

CredentialKeychainStore::CredentialKeychainStore(std::string appId) : appId_(std::move(appId)) {}

std::string CredentialKeychainStore::targetName(const std::string& key) const { return appId_ + "/" + key; }

platform::KeychainLookup CredentialKeychainStore::lookup(const std::string& key) {
  const std::wstring target = common::widened(targetName(key));
  CREDENTIALW* found = nullptr;
  if (CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found) == 0) {
    return GetLastError() == ERROR_NOT_FOUND ? platform::KeychainLookup::absent() : platform::KeychainLookup::failed();
  }
  const std::unique_ptr<CREDENTIALW, CredentialFree> credential(found);
  // The blob is taken by its length, not up to a terminator, so zero bytes in a value survive.
  return platform::KeychainLookup::found(
      std::string(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize));
}

bool CredentialKeychainStore::write(const std::string& key, const std::string& value) {
  if (value.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE) return false;
  // CREDENTIALW only points at these buffers, through non-const pointers, so they are writable
  // copies that must live until CredWriteW returns.
  std::wstring target = common::widened(targetName(key));
  std::wstring user = common::widened(key);
  std::wstring comment = kComment;
  std::vector<unsigned char> secret(value.begin(), value.end());
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.Comment = comment.data();
  credential.UserName = user.data();
  credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
  credential.CredentialBlob = secret.empty() ? nullptr : secret.data();
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  // The result is held so that the secret's copy is wiped after a failed write too.
  const bool written = CredWriteW(&credential, 0) != 0;
  common::cleanse(secret);
  return written;
}

bool CredentialKeychainStore::remove(const std::string& key) {
  const std::wstring target = common::widened(targetName(key));
  // A credential already gone counts as removed, so removing a key twice succeeds both times.
  return CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) != 0 || GetLastError() == ERROR_NOT_FOUND;
}

}  // namespace tolvex::windows_host
