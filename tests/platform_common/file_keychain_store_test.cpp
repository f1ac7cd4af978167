/*
 * Exercises the keychain store on real files in scratch directories: permissions, round trips, and
 * the three ways a file can let it down. A damaged file is moved aside and the store goes on
 * empty; one that can't be read stays in place and blocks writes; an unusable location makes calls
 * fail. The tests keep "absent" apart from "failed", since a caller may create a new item after
 * the first but must not after the second.
 */
#include "tolvex/common/file_keychain_store.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pattern_matcher.h"
#include "scratch_files.h"

namespace tolvex::common {
namespace {

using tolvex::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tolvex::testing::MatchesPattern;
using ::testing::UnorderedElementsAre;

TEST(FileKeychainStore, FileIsOwnerOnlyInAnOwnerOnlyDirectory) {
  TempDir dir;
  // The keys directory doesn't exist yet, so the store has to create it and its mode is the
  // store's own doing.
  const auto path = dir.path() / "keys" / "keychain.json";
  FileKeychainStore store(path);
  ASSERT_TRUE(store.write("token", "s3cr3t"));
#ifndef _WIN32
  EXPECT_EQ(tolvex::testing::fileMode(path.parent_path()), 0700U);
  EXPECT_EQ(tolvex::testing::fileMode(path), 0600U);
#endif
  // The exact listing also shows that a write leaves no temporary file behind.
  EXPECT_THAT(tolvex::testing::directoryEntries(path.parent_path()), ElementsAre("keychain.json"));
}

#ifndef _WIN32
TEST(FileKeychainStore, ReplacingALooseFileMakesItOwnerOnly) {
  TempDir dir;
  const auto path = dir.path() / "keychain.json";
  tolvex::testing::writeFile(path, "{}");
  ::chmod(path.c_str(), 0644);
  FileKeychainStore store(path);
  // Writing must not inherit the 0644 mode of the file that was already there.
  ASSERT_TRUE(store.write("token", "s3cr3t"));
  EXPECT_EQ(tolvex::testing::fileMode(path), 0600U);
}
#endif

TEST(FileKeychainStore, ItemsRoundTripAndRemove) {
  TempDir dir;
  const auto path = dir.path() / "keychain.json";
  FileKeychainStore store(path);
  const std::string awkward = "line\nbreak \"quoted\" \\ 비밀";
  EXPECT_EQ(store.read("missing"), std::nullopt);
  ASSERT_TRUE(store.write("a", "first"));
  ASSERT_TRUE(store.write("b", awkward));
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

struct Warnings {
  Warn sink() {
    // The sink holds a pointer to this object, so Warnings must outlive the store; the tests
    // declare it first for that reason.
    return [this](const std::string& line) { lines.push_back(line); };
  }
  std::vector<std::string> lines;
};

// The names next to the keychain file other than the file itself.
std::vector<std::string> asideFiles(const std::filesystem::path& path) {
  std::vector<std::string> names;
  for (const auto& name : tolvex::testing::directoryEntries(path.parent_path())) {
    if (name != path.filename().string()) {
      names.push_back(name);
    }
  }
  return names;
}

// A damaged file must not read as "no device identifier" and then be
// replaced: it is kept aside, owner-only, and said so once.
TEST(FileKeychainStore, DamagedFileIsSetAsideOwnerOnlyAndTheStoreStartsEmpty) {
  // The array is valid JSON but not an object, and the empty file has no JSON at all; both count
  // as damage, like text that doesn't parse.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"truncated", R"({"uuid": "3F2)"},
      {"garbage", "not json at all"},
      {"array", R"(["uuid"])"},
      {"empty", ""},
      {"bad utf-8 in a text", "{\"uuid\": \"\xff\"}"},
  };
  for (const auto& [name, contents] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    const auto path = dir.path() / "keychain.json";
    tolvex::testing::writeFile(path, contents);
#ifndef _WIN32
    ::chmod(path.c_str(), 0644);
#endif
    Warnings warnings;
    FileKeychainStore store(path, warnings.sink());
    // The warning is there before any read or write, so the constructor itself loads the file and
    // sets it aside.
    ASSERT_EQ(warnings.lines.size(), 1U);
    const auto aside = asideFiles(path);
    // The copy's name ends in a UTC time to the second, for example
    // keychain.json.corrupt-20240131T120000Z.
    ASSERT_THAT(aside, ElementsAre(MatchesPattern(R"(keychain\.json\.corrupt-[0-9]{8}T[0-9]{6}Z)")));
    const auto asidePath = dir.path() / aside[0];
    EXPECT_THAT(warnings.lines[0], HasSubstr(path.string()));
    EXPECT_THAT(warnings.lines[0], HasSubstr(asidePath.string()));
    EXPECT_EQ(tolvex::testing::readFile(asidePath), contents);
#ifndef _WIN32
    EXPECT_EQ(tolvex::testing::fileMode(asidePath), 0600U);
#endif
    EXPECT_FALSE(std::filesystem::exists(path));

    // Absent rather than failed: with the damaged file out of the way, writing a new item is
    // allowed.
    EXPECT_EQ(store.lookup("uuid"), platform::KeychainLookup::absent()) << "the file was set aside";
    ASSERT_TRUE(store.write("uuid", "fresh"));
    EXPECT_EQ(FileKeychainStore(path, warnings.sink()).read("uuid"), "fresh");
    // The second store shares the sink, so a count still at one shows that the rewritten file
    // loaded without complaint.
    EXPECT_EQ(warnings.lines.size(), 1U);
    EXPECT_EQ(tolvex::testing::readFile(asidePath), contents);
  }
}

TEST(FileKeychainStore, FileDamagedWhileOpenIsSetAsideNeverOverAnEarlierCopy) {
  TempDir dir;
  const auto path = dir.path() / "keychain.json";
  tolvex::testing::writeFile(path, "first damage");
  Warnings warnings;
  FileKeychainStore store(path, warnings.sink());
  ASSERT_TRUE(store.write("uuid", "kept"));
  // The file changes behind the open store, and the next read notices, so the store doesn't rely
  // on what it loaded earlier.
  tolvex::testing::writeFile(path, "second damage");
  EXPECT_EQ(store.read("uuid"), std::nullopt);
  // One warning came from the constructor and one from the read.
  ASSERT_EQ(warnings.lines.size(), 2U);
  std::vector<std::string> copies;
  for (const auto& name : asideFiles(path)) {
    copies.push_back(tolvex::testing::readFile(dir.path() / name));
  }
  // Both copies may be made within the same second, so a name built from the time alone could
  // clash; each content must survive.
  EXPECT_THAT(copies, UnorderedElementsAre("first damage", "second damage"));
}

TEST(FileKeychainStore, UnreadableFileIsLeftAsItIsAndNeverReplaced) {
  TempDir dir;
  const auto path = dir.path() / "keychain.json";
  std::filesystem::create_directory(path);  // read() fails with EISDIR, even for root
  Warnings warnings;
  FileKeychainStore store(path, warnings.sink());
  // Answering "absent" here would invite the caller to replace an identifier that may still exist.
  EXPECT_EQ(store.lookup("uuid"), platform::KeychainLookup::failed()) << "the item may be in it";
  EXPECT_FALSE(store.write("uuid", "new"));
  EXPECT_EQ(store.lookup("uuid"), platform::KeychainLookup::failed());
  // Construction, two lookups and a refused write together give a single warning.
  ASSERT_EQ(warnings.lines.size(), 1U);
  EXPECT_THAT(warnings.lines[0], HasSubstr(path.string()));
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_THAT(tolvex::testing::directoryEntries(dir.path()), ElementsAre("keychain.json"));
}

TEST(FileKeychainStore, UnwritableLocationFails) {
  TempDir dir;
  tolvex::testing::writeFile(dir.path() / "plain-file", "x");
  // The parent is a regular file, so no directory can be made there and nothing can be opened
  // beneath it.
  FileKeychainStore store(dir.path() / "plain-file" / "keychain.json");
  EXPECT_FALSE(store.write("a", "b"));
  EXPECT_EQ(store.lookup("a"), platform::KeychainLookup::failed());
}

}  // namespace
}  // namespace tolvex::common
