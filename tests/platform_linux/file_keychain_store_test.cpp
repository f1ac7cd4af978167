/*
 * Checks a secret store that keeps named texts in one JSON file on Linux, through real files in a
 * scratch directory. Writes replace the file and have to leave it readable by its owner only,
 * whatever mode it had before. Reads answer nothing for a missing item, a broken file or an
 * unusable location.
 */
#include "tolvex/linux/file_keychain_store.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_files.h"

namespace tolvex::linux_host {
namespace {

using testing::TempDir;
using ::testing::ElementsAre;

TEST(LinuxFileKeychainStore, FileIsOwnerOnlyInAnOwnerOnlyDirectory) {
  TempDir dir;
  // The "keys" folder does not exist yet, so the store creates it and the 0700 is its doing.
  const auto path = dir.path() / "keys" / "keychain.json";
  FileKeychainStore store(path);
  ASSERT_TRUE(store.write("token", "s3cr3t"));
  EXPECT_EQ(testing::fileMode(path.parent_path()), 0700U);
  EXPECT_EQ(testing::fileMode(path), 0600U);
  EXPECT_THAT(testing::directoryEntries(path.parent_path()), ElementsAre("keychain.json"));
}

TEST(LinuxFileKeychainStore, ReplacingALooseFileMakesItOwnerOnly) {
  TempDir dir;
  const auto path = dir.path() / "keychain.json";
  testing::writeFile(path, "{}");
  ::chmod(path.c_str(), 0644);
  FileKeychainStore store(path);
  ASSERT_TRUE(store.write("token", "s3cr3t"));
  // The mode comes from the replacement, not from the 0644 of the file that was there.
  EXPECT_EQ(testing::fileMode(path), 0600U);
}

TEST(LinuxFileKeychainStore, ItemsRoundTripAndRemove) {
  TempDir dir;
  const auto path = dir.path() / "keychain.json";
  FileKeychainStore store(path);
  // Quotes, a backslash and a newline need escaping in JSON, and the last word is not ASCII.
  const std::string awkward = "line\nbreak \"quoted\" \\ 비밀";
  EXPECT_EQ(store.read("missing"), std::nullopt);
  ASSERT_TRUE(store.write("a", "first"));
  ASSERT_TRUE(store.write("b", awkward));
  // Writing "a" again replaces its value and must leave "b" as it was.
  ASSERT_TRUE(store.write("a", "second"));
  EXPECT_EQ(store.read("a"), "second");
  EXPECT_EQ(store.read("b"), awkward);
  EXPECT_TRUE(store.remove("a"));
  EXPECT_EQ(store.read("a"), std::nullopt);
  EXPECT_TRUE(store.remove("a"));  // a missing item counts as removed
  // Another store of the file, as after a restart, sees the same items.
  FileKeychainStore again(path);
  EXPECT_EQ(again.read("b"), awkward);
  EXPECT_EQ(again.read("a"), std::nullopt);
}

TEST(LinuxFileKeychainStore, CorruptFileReadsAsEmptyWarnsOnceAndIsReplacedByAWrite) {
  TempDir dir;
  const auto path = dir.path() / "keychain.json";
  testing::writeFile(path, "{\"a\": \"tru");
  std::vector<std::string> warnings;
  FileKeychainStore store(path, [&](const std::string& line) { warnings.push_back(line); });
  EXPECT_EQ(store.read("a"), std::nullopt);
  EXPECT_EQ(store.read("a"), std::nullopt);
  // The second read finds the same broken file but stays silent, so repeated reads do not flood
  // the log.
  EXPECT_EQ(warnings.size(), 1U);
  // Reading never alters the broken file; it stays until the write below.
  EXPECT_EQ(testing::readFile(path), "{\"a\": \"tru");
  ASSERT_TRUE(store.write("b", "value"));
  EXPECT_EQ(store.read("b"), "value");
}

TEST(LinuxFileKeychainStore, UnwritableLocationFails) {
  TempDir dir;
  testing::writeFile(dir.path() / "plain-file", "x");
  // The parent is a regular file, so no directory can be made there: the write reports failure,
  // and the value is not kept in memory either.
  FileKeychainStore store(dir.path() / "plain-file" / "keychain.json");
  EXPECT_FALSE(store.write("a", "b"));
  EXPECT_EQ(store.read("a"), std::nullopt);
}

}  // namespace
}  // namespace tolvex::linux_host
