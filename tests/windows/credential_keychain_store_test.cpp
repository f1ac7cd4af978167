/*
 * Checks a keychain store against the real Windows Credential Manager, through the store's own
 * calls and once through CredReadW directly. Each test gets two stores under different application
 * ids, so one can show that items do not leak into the other. Credentials outlive the process, so
 * the teardown deletes the tests' keys from both stores, even after a failed ASSERT.
 */
#include "tolvex/windows/credential_keychain_store.h"

#include <windows.h>
#include <wincred.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tolvex/common/windows_text.h"

namespace tolvex::windows_host {
namespace {

// Tests share the user's Credential Manager: each takes an application id of its own.
std::string freshAppId() {
  return "org.tolvex.test." + std::to_string(std::random_device{}()) + std::to_string(GetCurrentProcessId());
}

class CredentialKeychain : public ::testing::Test {
 protected:
  // A test that uses a new key must add it to this list, or its credential stays behind in the
  // user's account. Keys the test never wrote do no harm, since removing a missing item succeeds.
  void TearDown() override {
    for (const char* key : {"uuid", "google", "big", "empty"}) {
      store_.remove(key);
      other_.remove(key);
    }
  }

  CredentialKeychainStore store_{freshAppId()};
  CredentialKeychainStore other_{freshAppId()};
};

TEST_F(CredentialKeychain, ItemsRoundTripAreReplacedAndRemoved) {
  EXPECT_EQ(store_.read("uuid"), std::nullopt);
  ASSERT_TRUE(store_.write("uuid", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
  EXPECT_EQ(store_.read("uuid"), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
  const std::string profile = R"({"name": "Sp\u00e9ler", "token": "\u304b"})";
  ASSERT_TRUE(store_.write("google", profile));
  ASSERT_TRUE(store_.write("uuid", "second"));
  EXPECT_EQ(store_.read("uuid"), "second");
  EXPECT_EQ(store_.read("google"), profile);
  // An empty value is still a stored item: it reads back as an empty string, not as the nullopt of
  // a missing key.
  ASSERT_TRUE(store_.write("empty", ""));
  EXPECT_EQ(store_.read("empty"), "");
  EXPECT_TRUE(store_.remove("uuid"));
  EXPECT_EQ(store_.read("uuid"), std::nullopt);
  EXPECT_TRUE(store_.remove("uuid")) << "removing a missing item succeeds";
  EXPECT_EQ(store_.backendName(), "credential-manager");
}

TEST_F(CredentialKeychain, EachApplicationSeesOnlyItsOwnItems) {
  ASSERT_TRUE(store_.write("uuid", "mine"));
  EXPECT_EQ(other_.read("uuid"), std::nullopt);
  ASSERT_TRUE(other_.write("uuid", "theirs"));
  EXPECT_EQ(store_.read("uuid"), "mine");
  EXPECT_TRUE(other_.remove("uuid"));
  EXPECT_EQ(store_.read("uuid"), "mine");
}

// One generic credential per key, named by the application, its secret the
// value's bytes: what another tool sees in the Credential Manager.
TEST_F(CredentialKeychain, AnItemIsAGenericCredentialNamedByTheApplication) {
  ASSERT_TRUE(store_.write("uuid", "value"));
  CREDENTIALW* found = nullptr;
  const std::wstring target = common::widened(store_.targetName("uuid"));
  ASSERT_NE(CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found), 0);
  // The blob is counted bytes, not a terminated string, so its size has to go with it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(found->CredentialBlob), found->CredentialBlobSize), "value");
  EXPECT_EQ(found->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
  CredFree(found);
}

TEST_F(CredentialKeychain, AValueLongerThanACredentialHoldsIsRefusedAndKeepsTheOldOne) {
  ASSERT_TRUE(store_.write("big", "old"));
  // One byte over the limit is refused whole, not cut short; the last line shows that the limit
  // itself still fits.
  EXPECT_FALSE(store_.write("big", std::string(CRED_MAX_CREDENTIAL_BLOB_SIZE + 1, 'x')));
  EXPECT_EQ(store_.read("big"), "old");
  EXPECT_TRUE(store_.write("big", std::string(CRED_MAX_CREDENTIAL_BLOB_SIZE, 'x')));
}

}  // namespace
}  // namespace tolvex::windows_host
