#include "tolvex/linux/mirrored_keychain_store.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace tolvex::linux_host {
namespace {

// A backend in memory whose writes can be made to fail, as a Secret Service
// that stops answering.
class MemoryBackend final : public common::KeychainBackend {
 public:
  explicit MemoryBackend(std::string name) : name_(std::move(name)) {}
  std::optional<std::string> read(const std::string& key) override {
    const auto found = items.find(key);
    return found == items.end() ? std::nullopt : std::optional(found->second);
  }
  bool write(const std::string& key, const std::string& value) override {
    if (failWrites) return false;
    items[key] = value;
    return true;
  }
  bool remove(const std::string& key) override {
    items.erase(key);
    return true;
  }
  [[nodiscard]] std::string backendName() const override { return name_; }

  std::map<std::string, std::string> items;
  bool failWrites = false;

 private:
  std::string name_;
};

using Items = std::map<std::string, std::string>;

class LinuxMirroredKeychainStore : public ::testing::Test {
 protected:
  LinuxMirroredKeychainStore() {
    auto primary = std::make_unique<MemoryBackend>("secret-service");
    auto secondary = std::make_unique<MemoryBackend>("file");
    primary_ = primary.get();
    secondary_ = secondary.get();
    store_ = std::make_unique<MirroredKeychainStore>(std::move(primary), std::move(secondary),
                                                     std::set<std::string>{"uuid"});
  }

  MemoryBackend* primary_;
  MemoryBackend* secondary_;
  std::unique_ptr<MirroredKeychainStore> store_;
};

TEST_F(LinuxMirroredKeychainStore, DurableItemsGoToBothStoresSecretsOnlyToThePrimary) {
  ASSERT_TRUE(store_->write("uuid", "device-1"));
  ASSERT_TRUE(store_->write("signin.google", "{\"accessToken\": \"secret\"}"));
  EXPECT_EQ(primary_->items, (Items{{"uuid", "device-1"}, {"signin.google", "{\"accessToken\": \"secret\"}"}}));
  EXPECT_EQ(secondary_->items, (Items{{"uuid", "device-1"}}));
  EXPECT_EQ(store_->backendName(), "secret-service");
}

// The switch from the file to the Secret Service: what the file holds is
// found, the identifier stays in both, a secret moves.
TEST_F(LinuxMirroredKeychainStore, AMissInThePrimaryIsFoundInTheSecondAndCopiedOver) {
  secondary_->items = {{"uuid", "device-1"}, {"signin.google", "state"}};
  EXPECT_EQ(store_->read("uuid"), "device-1");
  EXPECT_EQ(store_->read("signin.google"), "state");
  EXPECT_EQ(primary_->items, (Items{{"uuid", "device-1"}, {"signin.google", "state"}}));
  EXPECT_EQ(secondary_->items, (Items{{"uuid", "device-1"}}));
  EXPECT_EQ(store_->read("missing"), std::nullopt);
}

TEST_F(LinuxMirroredKeychainStore, APrimaryRefusingTheCopyLeavesTheSecondAsItWas) {
  secondary_->items = {{"signin.google", "state"}};
  primary_->failWrites = true;
  EXPECT_EQ(store_->read("signin.google"), "state");
  EXPECT_EQ(secondary_->items, (Items{{"signin.google", "state"}}));
}

TEST_F(LinuxMirroredKeychainStore, TheMirrorFollowsThePrimarysIdentifier) {
  primary_->items = {{"uuid", "in-use"}};
  secondary_->items = {{"uuid", "older"}};
  EXPECT_EQ(store_->read("uuid"), "in-use");
  EXPECT_EQ(secondary_->items, (Items{{"uuid", "in-use"}}));
}

TEST_F(LinuxMirroredKeychainStore, AnOldSecretInTheSecondStoreNeverComesBack) {
  secondary_->items = {{"signin.google", "old account"}, {"signin.facebook", "old token"}};
  ASSERT_TRUE(store_->write("signin.google", "new account"));
  ASSERT_TRUE(store_->remove("signin.facebook"));
  EXPECT_EQ(store_->read("signin.facebook"), std::nullopt);
  EXPECT_TRUE(secondary_->items.empty());
}

TEST_F(LinuxMirroredKeychainStore, RemovingAnIdentifierRemovesItFromBoth) {
  ASSERT_TRUE(store_->write("uuid", "device-1"));
  ASSERT_TRUE(store_->remove("uuid"));
  EXPECT_EQ(store_->read("uuid"), std::nullopt);
  EXPECT_TRUE(primary_->items.empty());
  EXPECT_TRUE(secondary_->items.empty());
}

TEST_F(LinuxMirroredKeychainStore, AnIdentifierIsKeptWhenOnlyTheSecondStoreTakesIt) {
  primary_->failWrites = true;
  EXPECT_TRUE(store_->write("uuid", "device-1"));
  EXPECT_EQ(secondary_->items, (Items{{"uuid", "device-1"}}));
  EXPECT_FALSE(store_->write("signin.google", "state"));
  EXPECT_EQ(secondary_->items, (Items{{"uuid", "device-1"}}));
}

}  // namespace
}  // namespace tolvex::linux_host
