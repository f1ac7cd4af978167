/*
 * Checks the rules by which MirroredKeychainStore combines a primary and a secondary store. Keys
 * named at construction, here "uuid", are durable and live in both stores; other keys are secrets
 * that belong in the primary alone. A read that misses in the primary falls through to the
 * secondary and carries the item over, whereas a failed read must not pass for a miss. The tests
 * set up and inspect the two in-memory backends directly and act on them through the mirrored
 * store.
 */
#include "tolvex/linux/mirrored_keychain_store.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace tolvex::linux_host {
namespace {

// A backend in memory whose reads and writes can be made to fail, as a
// Secret Service that stops answering.
class MemoryBackend final : public common::KeychainBackend {
 public:
  explicit MemoryBackend(std::string name) : name_(std::move(name)) {}
  // The failure flag is checked before the map, so an item that is present still reports failed.
  // This keeps "cannot tell" apart from "not there", a distinction the last test relies on.
  platform::KeychainLookup lookup(const std::string& key) override {
    if (failReads) return platform::KeychainLookup::failed();
    const auto found = items.find(key);
    return found == items.end() ? platform::KeychainLookup::absent() : platform::KeychainLookup::found(found->second);
  }
  bool write(const std::string& key, const std::string& value) override {
    // A refused write leaves the old value in place.
    if (failWrites) return false;
    items[key] = value;
    return true;
  }
  // Succeeds for a missing key as well, and neither failure flag affects it.
  bool remove(const std::string& key) override {
    items.erase(key);
    return true;
  }
  [[nodiscard]] std::string backendName() const override { return name_; }

  std::map<std::string, std::string> items;
  bool failReads = false;
  bool failWrites = false;

 private:
  std::string name_;
};

using Items = std::map<std::string, std::string>;

class LinuxMirroredKeychainStore : public ::testing::Test {
 protected:
  // The raw pointers are taken before ownership moves into the store, because the unique_ptrs are
  // empty afterwards.
  LinuxMirroredKeychainStore() {
    auto primary = std::make_unique<MemoryBackend>("secret-service");
    auto secondary = std::make_unique<MemoryBackend>("file");
    primary_ = primary.get();
    secondary_ = secondary.get();
    store_ = std::make_unique<MirroredKeychainStore>(std::move(primary), std::move(secondary),
                                                     std::set<std::string>{"uuid"});
  }

  // Borrowed: store_ owns both backends, so these pointers are valid only as long as it lives.
  MemoryBackend* primary_;
  MemoryBackend* secondary_;
  std::unique_ptr<MirroredKeychainStore> store_;
};

TEST_F(LinuxMirroredKeychainStore, DurableItemsGoToBothStoresSecretsOnlyToThePrimary) {
  ASSERT_TRUE(store_->write("uuid", "device-1"));
  ASSERT_TRUE(store_->write("signin.google", "{\"accessToken\": \"secret\"}"));
  EXPECT_EQ(primary_->items, (Items{{"uuid", "device-1"}, {"signin.google", "{\"accessToken\": \"secret\"}"}}));
  // The account state must not show up in the file, not even as a second copy.
  EXPECT_EQ(secondary_->items, (Items{{"uuid", "device-1"}}));
  EXPECT_EQ(store_->backendName(), "secret-service");
}

// The switch from the file to the Secret Service: what the file holds is
// found, the identifier stays in both, a secret moves.
TEST_F(LinuxMirroredKeychainStore, AMissInThePrimaryIsFoundInTheSecondAndCopiedOver) {
  // Filling the map directly imitates a file left by earlier runs; going through store_ would have
  // written to the primary too.
  secondary_->items = {{"uuid", "device-1"}, {"signin.google", "state"}};
  EXPECT_EQ(store_->read("uuid"), "device-1");
  EXPECT_EQ(store_->read("signin.google"), "state");
  EXPECT_EQ(primary_->items, (Items{{"uuid", "device-1"}, {"signin.google", "state"}}));
  // Reading the secret copied it to the primary and then erased it here, while the identifier
  // stays in both.
  EXPECT_EQ(secondary_->items, (Items{{"uuid", "device-1"}}));
  EXPECT_EQ(store_->read("missing"), std::nullopt);
}

TEST_F(LinuxMirroredKeychainStore, APrimaryRefusingTheCopyLeavesTheSecondAsItWas) {
  secondary_->items = {{"signin.google", "state"}};
  primary_->failWrites = true;
  EXPECT_EQ(store_->read("signin.google"), "state");
  // The file holds the only copy at this point. Erasing it although the primary refused the write
  // would lose the sign-in state for good.
  EXPECT_EQ(secondary_->items, (Items{{"signin.google", "state"}}));
}

// When both stores hold an identifier the primary wins, and the read itself repairs the mirror:
// "older" becomes "in-use" without any write by the caller.
TEST_F(LinuxMirroredKeychainStore, TheMirrorFollowsThePrimarysIdentifier) {
  primary_->items = {{"uuid", "in-use"}};
  secondary_->items = {{"uuid", "older"}};
  EXPECT_EQ(store_->read("uuid"), "in-use");
  EXPECT_EQ(secondary_->items, (Items{{"uuid", "in-use"}}));
}

// Both write and remove have to clear the secret from the secondary. Otherwise the read after the
// remove would miss in the primary, find "old token" in the file and bring it back.
TEST_F(LinuxMirroredKeychainStore, AnOldSecretInTheSecondStoreNeverComesBack) {
  secondary_->items = {{"signin.google", "old account"}, {"signin.facebook", "old token"}};
  ASSERT_TRUE(store_->write("signin.google", "new account"));
  ASSERT_TRUE(store_->remove("signin.facebook"));
  EXPECT_EQ(store_->read("signin.facebook"), std::nullopt);
  EXPECT_TRUE(secondary_->items.empty());
}

// Clearing only the primary would not last, since the next read would restore the identifier from
// the file.
TEST_F(LinuxMirroredKeychainStore, RemovingAnIdentifierRemovesItFromBoth) {
  ASSERT_TRUE(store_->write("uuid", "device-1"));
  ASSERT_TRUE(store_->remove("uuid"));
  EXPECT_EQ(store_->read("uuid"), std::nullopt);
  EXPECT_TRUE(primary_->items.empty());
  EXPECT_TRUE(secondary_->items.empty());
}

// A durable key counts as written once either store has it. For a secret only the primary counts,
// so the write reports failure and the value must not be diverted to the file.
TEST_F(LinuxMirroredKeychainStore, AnIdentifierIsKeptWhenOnlyTheSecondStoreTakesIt) {
  primary_->failWrites = true;
  EXPECT_TRUE(store_->write("uuid", "device-1"));
  EXPECT_EQ(secondary_->items, (Items{{"uuid", "device-1"}}));
  EXPECT_FALSE(store_->write("signin.google", "state"));
  EXPECT_EQ(secondary_->items, (Items{{"uuid", "device-1"}}));
}

// A store that fails to answer is never taken for one without the item.
TEST_F(LinuxMirroredKeychainStore, AFailedReadIsNoMissingItem) {
  using platform::KeychainLookup;
  // One starting state, the answer expected for it and the primary's contents afterwards. There is
  // no such field for the secondary because it must stay unchanged in each case.
  struct Case {
    const char* name;
    bool primaryFails;
    Items primary;
    bool secondaryFails;
    Items secondary;
    KeychainLookup expected;
    Items primaryAfter;
  };
  // In the first row the file's "device-1" is returned, yet the primary keeps "in-use": a store
  // that could not be read may hold a newer value, so nothing is copied into it. In the next two
  // rows one store has no item and the other cannot say, which makes the answer failed and not
  // absent. Absent needs a clear no from both.
  const std::vector<Case> cases{
      {"primary fails, the file has it", true, {{"uuid", "in-use"}}, false, {{"uuid", "device-1"}},
       KeychainLookup::found("device-1"), {{"uuid", "in-use"}}},
      {"primary fails, the file has none", true, {{"uuid", "in-use"}}, false, {}, KeychainLookup::failed(),
       {{"uuid", "in-use"}}},
      {"primary has none, the file fails", false, {}, true, {{"uuid", "device-1"}}, KeychainLookup::failed(), {}},
      {"both fail", true, {}, true, {}, KeychainLookup::failed(), {}},
      {"neither has it", false, {}, false, {}, KeychainLookup::absent(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both maps and both flags are set anew for each row, as the rows share one fixture and a
    // copied item or a flag would carry over.
    primary_->items = c.primary;
    primary_->failReads = c.primaryFails;
    secondary_->items = c.secondary;
    secondary_->failReads = c.secondaryFails;
    EXPECT_EQ(store_->lookup("uuid"), c.expected);
    EXPECT_EQ(primary_->items, c.primaryAfter) << "nothing written over a store that did not answer";
    EXPECT_EQ(secondary_->items, c.secondary);
  }
}

}  // namespace
}  // namespace tolvex::linux_host
