/*
 * Drives a preferences store that keeps texts and 64-bit integers in one JSON file, using real
 * files in a scratch directory. Values go in through write, which reaches the disk at once, or
 * through stage, which waits in memory for the next write or flush; get answers from memory. The
 * tests compare that answer with the parsed file, with the names left in the directory and, where
 * it matters, with the file's identity, which tells a replaced file from an untouched one. The
 * failure cases keep two outcomes apart: a file that can be moved aside, and one that must stay
 * where it is while values live in memory only.
 */
#include "tolvex/common/file_preferences_store.h"

#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scratch_files.h"

namespace tolvex::common {
namespace {

using platform::PreferenceValue;
using tolvex::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The sink captures this, so a Warnings has to be declared before the store that uses it: it is
// then destroyed after the store and stays at the same address.
struct Warnings {
  Warn sink() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
  std::vector<std::string> lines;
};

TEST(FilePreferencesStore, ValuesSurviveAReopenAsTextsAndNumbers) {
  TempDir dir;
  // Neither "nested" nor "app" exists yet, so the store has to create both levels; the mode checks
  // at the end look at each of them.
  const auto path = dir.path() / "nested" / "app" / "prefs.json";
  // These are values a JSON round trip could bend: quotes and a newline need escaping, the text
  // "42" must not return as a number, and the integer limits would lose digits if they passed
  // through a double.
  const std::vector<std::pair<std::string, PreferenceValue>> values{
      {"text", std::string("hello \"world\"\n")},
      {"digits as text", std::string("42")},
      {"minus one", std::int64_t{-1}},
      {"largest", std::numeric_limits<std::int64_t>::max()},
      {"smallest", std::numeric_limits<std::int64_t>::min()},
      {"unicode", std::string("한국어")},
  };
  {
    // The scope ends this store before the path is opened again, so the answers further down come
    // from what reached the file.
    FilePreferencesStore store(path, {});
    EXPECT_TRUE(store.available());
    for (const auto& [key, value] : values) {
      EXPECT_TRUE(store.write(key, value)) << key;
    }
  }
  Warnings warnings;
  const FilePreferencesStore reopened(path, warnings.sink());
  for (const auto& [key, value] : values) {
    EXPECT_EQ(reopened.get(key), value) << key;
  }
  EXPECT_TRUE(warnings.lines.empty());
  // The raw file is parsed as well, to pin the JSON types: the text "42" stays a string and -1 an
  // integer.
  const auto onDisk = nlohmann::json::parse(tolvex::testing::readFile(path));
  EXPECT_TRUE(onDisk.at("digits as text").is_string());
  EXPECT_TRUE(onDisk.at("minus one").is_number_integer());
#ifndef _WIN32
  // Both created directories are for the owner alone. Windows has no such mode bits, so the check
  // is left out there.
  EXPECT_EQ(tolvex::testing::fileMode(path.parent_path()), 0700U);
  EXPECT_EQ(tolvex::testing::fileMode(path.parent_path().parent_path()), 0700U);
#endif
}

TEST(FilePreferencesStore, WritingNoValueRemovesTheKey) {
  TempDir dir;
  const auto path = dir.path() / "prefs.json";
  FilePreferencesStore store(path, {});
  ASSERT_TRUE(store.write("gone", std::string("soon")));
  ASSERT_TRUE(store.write("kept", std::int64_t{7}));
  // No value means removal: the call succeeds like any other write and takes effect in memory and
  // on disk.
  EXPECT_TRUE(store.write("gone", std::nullopt));
  EXPECT_EQ(store.get("gone"), std::nullopt);
  // Comparing the whole object also rules out a leftover entry such as "gone": null.
  EXPECT_EQ(nlohmann::json::parse(tolvex::testing::readFile(path)), nlohmann::json({{"kept", 7}}));
}

TEST(FilePreferencesStore, AtomicReplaceLeavesNoTempFiles) {
  TempDir dir;
  const auto path = dir.path() / "prefs.json";
  FilePreferencesStore store(path, {});
  // Every round adds a new key and so changes the contents. A temp file forgotten by any of the
  // twenty writes would show up as an extra name in the listing.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(store.write(fmt::format("key{}", i), std::int64_t{i}));
  }
  EXPECT_THAT(tolvex::testing::directoryEntries(dir.path()), ElementsAre("prefs.json"));
#ifndef _WIN32
  EXPECT_EQ(tolvex::testing::fileMode(path), 0600U);
#endif
}

TEST(FilePreferencesStore, AWriteThatChangesNothingReplacesNoFile) {
  TempDir dir;
  const auto path = dir.path() / "prefs.json";
  FilePreferencesStore store(path, {});
  ASSERT_TRUE(store.write("platformtype", std::string("1000")));
  ASSERT_TRUE(store.write("agreeterms", std::string("1")));
  // The identity differs once the file has been replaced, so an equal identity later means that no
  // replacement took place.
  const auto written = tolvex::testing::fileIdentity(path);
  // Without this, two zeros would satisfy the equality below and prove nothing.
  ASSERT_NE(written, 0U);
  EXPECT_TRUE(store.write("platformtype", std::string("1000")));
  // Removing a key that is not there is also no change: it succeeds and leaves the file alone.
  EXPECT_TRUE(store.write("gone", std::nullopt));
  EXPECT_EQ(tolvex::testing::fileIdentity(path), written);
  // The same text is not the same value as a number.
  EXPECT_TRUE(store.write("platformtype", std::int64_t{1000}));
  EXPECT_NE(tolvex::testing::fileIdentity(path), written);
  EXPECT_EQ(nlohmann::json::parse(tolvex::testing::readFile(path)).at("platformtype"), 1000);
}

TEST(FilePreferencesStore, AStagedValueIsReadAtOnceAndReachesTheDiskWithTheNextWriteOrFlush) {
  TempDir dir;
  const auto path = dir.path() / "prefs.json";
  FilePreferencesStore store(path, {});
  ASSERT_TRUE(store.write("platformtype", std::string("1000")));
  const auto written = tolvex::testing::fileIdentity(path);

  // Staging touches memory only: get answers "-1" at once, while the file keeps its identity.
  store.stage("platformtype", std::string("-1"));
  EXPECT_EQ(store.get("platformtype"), PreferenceValue(std::string("-1")));
  EXPECT_EQ(tolvex::testing::fileIdentity(path), written);
  // Staged back to what the disk holds: nothing to write.
  store.stage("platformtype", std::string("1000"));
  // What counts is the difference from the disk, not whether something was staged: "1000" went to
  // "-1" and back to "1000", so flush succeeds without replacing the file.
  EXPECT_TRUE(store.flush());
  EXPECT_EQ(tolvex::testing::fileIdentity(path), written);

  store.stage("platformtype", std::string("-1"));
  // The write names another key, yet the staged "-1" goes to disk with it, because the file is
  // written as a whole.
  ASSERT_TRUE(store.write("agreeterms", std::string("1")));
  EXPECT_EQ(nlohmann::json::parse(tolvex::testing::readFile(path)),
            nlohmann::json({{"platformtype", "-1"}, {"agreeterms", "1"}}));
  store.stage("banner_7", std::string("2026-03-02"));
  // With no write following, flush alone has to carry the staged value to disk.
  EXPECT_TRUE(store.flush());
  EXPECT_EQ(nlohmann::json::parse(tolvex::testing::readFile(path)).at("banner_7"), "2026-03-02");
}

// A write that failed is not taken for done: the same value is written again.
TEST(FilePreferencesStore, AValueWhoseWriteFailedIsWrittenAgain) {
  TempDir dir;
  const auto folder = dir.path() / "app";
  std::filesystem::create_directory(folder);
  const auto path = folder / "prefs.json";
  FilePreferencesStore store(path, {});
  ASSERT_TRUE(store.available());

  // This remove works because opening the store put nothing in the folder. A regular file under
  // the folder's name then makes every path below it invalid, which stops even root, unlike
  // permission bits.
  std::filesystem::remove(folder);
  tolvex::testing::writeFile(folder, "a file where the folder should be");
  EXPECT_FALSE(store.write("platformtype", std::string("1000")));
  EXPECT_FALSE(store.available());
  // The failed write still leaves its value in memory, so this run goes on with it.
  EXPECT_EQ(store.get("platformtype"), PreferenceValue(std::string("1000")));

  std::filesystem::remove(folder);
  // Memory already holds this very value. If the store compared with memory instead of with what
  // reached the disk, it would see no change and the value would never be saved. The folder is
  // gone too, so the write has to create it again.
  EXPECT_TRUE(store.write("platformtype", std::string("1000")));
  EXPECT_TRUE(store.available());
  EXPECT_EQ(nlohmann::json::parse(tolvex::testing::readFile(path)), nlohmann::json({{"platformtype", "1000"}}));
}

TEST(FilePreferencesStore, MissingFileReadsAsEmptyWithoutWarning) {
  TempDir dir;
  Warnings warnings;
  const FilePreferencesStore store(dir.path() / "prefs.json", warnings.sink());
  EXPECT_TRUE(store.available());
  EXPECT_EQ(store.get("anything"), std::nullopt);
  EXPECT_TRUE(warnings.lines.empty());
  // Opening a store creates no file; the first write that has something to save does.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "prefs.json"));
}

// The one file aside next to the store's own, none when there is none.
std::optional<std::filesystem::path> fileSetAside(const std::filesystem::path& path) {
  // The search goes by prefix because the part after ".corrupt-" varies. A second match fails the
  // calling test but does not stop it.
  std::optional<std::filesystem::path> aside;
  for (const auto& name : tolvex::testing::directoryEntries(path.parent_path())) {
    if (name.starts_with(path.filename().string() + ".corrupt-")) {
      EXPECT_FALSE(aside) << "two files set aside";
      aside = path.parent_path() / name;
    }
  }
  return aside;
}

// A file that cannot be used is never written over: every key in it would
// go with it. It is set aside, warned about, and the store starts empty.
TEST(FilePreferencesStore, UnusableFileIsSetAsideNeverWrittenOver) {
  // The cases cover broken syntax, valid JSON that is not an object, bytes that are not UTF-8, and
  // a file of no length, which counts as unusable although a missing file does not. The binary
  // case passes its length of 5, since a string built from the literal alone would end at the
  // leading zero byte.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"truncated", R"({"a": "b", "c": )"},
      {"garbage", "this is not json"},
      {"array", R"(["a", "b"])"},
      {"string", R"("a")"},
      {"binary", std::string("\x00\xff\xfe{\x01", 5)},
      {"bad utf-8 in a text", "{\"a\": \"\xff\"}"},
      {"empty", ""},
  };
  for (const auto& [name, contents] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    const auto path = dir.path() / "prefs.json";
    tolvex::testing::writeFile(path, contents);
    Warnings warnings;
    FilePreferencesStore store(path, warnings.sink());
    EXPECT_EQ(store.get("a"), std::nullopt);
    const auto aside = fileSetAside(path);
    ASSERT_TRUE(aside);
    // One problem gives one warning, and that line names both the file and the place it was moved
    // to.
    ASSERT_EQ(warnings.lines.size(), 1U);
    EXPECT_THAT(warnings.lines[0], HasSubstr(path.string()));
    EXPECT_THAT(warnings.lines[0], HasSubstr(aside->string()));
    // The contents are kept byte for byte, so whatever can still be recovered from them is there.
    EXPECT_EQ(tolvex::testing::readFile(*aside), contents);
#ifndef _WIN32
    EXPECT_EQ(tolvex::testing::fileMode(*aside), 0600U);
#endif
    // With the old file moved away the path is free, so the first write starts a new file holding
    // this key alone and leaves the one set aside untouched.
    ASSERT_TRUE(store.write("fresh", std::string("start")));
    EXPECT_EQ(nlohmann::json::parse(tolvex::testing::readFile(path)), nlohmann::json({{"fresh", "start"}}));
    EXPECT_EQ(tolvex::testing::readFile(*aside), contents);
  }
}

// A read that fails may pass by the next run: the file stays as it is, and
// this run's values live in memory.
TEST(FilePreferencesStore, UnreadableFileIsLeftAsItIs) {
  TempDir dir;
  const auto path = dir.path() / "prefs.json";
  std::filesystem::create_directory(path);  // read() fails with EISDIR, even for root
  // The entry lets the end of the test show that the directory was neither removed nor emptied.
  tolvex::testing::writeFile(path / "inside", "kept");
  Warnings warnings;
  FilePreferencesStore store(path, warnings.sink());
  EXPECT_EQ(store.get("a"), std::nullopt);
  ASSERT_EQ(warnings.lines.size(), 1U);
  EXPECT_THAT(warnings.lines[0], HasSubstr(path.string()));
  EXPECT_THAT(warnings.lines[0], HasSubstr("leaving it as it is"));
  // The write reports false because nothing reached the disk, but get still answers with the
  // value.
  EXPECT_FALSE(store.write("a", std::string("b")));
  EXPECT_EQ(store.get("a"), PreferenceValue(std::string("b")));
  EXPECT_FALSE(fileSetAside(path));
  EXPECT_EQ(tolvex::testing::readFile(path / "inside"), "kept");
}

// Neither readable nor movable (its name leaves no room for the suffix):
// left exactly as it is; this run's values live in memory and no write
// reaches the file.
TEST(FilePreferencesStore, AFileThatCannotBeSetAsideIsLeftAsItIs) {
  TempDir dir;
  // The name has 240 + 5 = 245 characters. Adding ".corrupt-" makes 254, which leaves a single
  // character for the rest under the usual limit of 255 for a file name.
  const auto path = dir.path() / (std::string(240, 'p') + ".json");
  tolvex::testing::writeFile(path, "{\"kept\": \"value\", ");
  Warnings warnings;
  FilePreferencesStore store(path, warnings.sink());
  ASSERT_EQ(warnings.lines.size(), 1U);
  EXPECT_THAT(warnings.lines[0], HasSubstr("could not be set aside"));
  // The write has to fail: replacing the file would destroy the "kept" entry, of which there is no
  // other copy.
  EXPECT_FALSE(store.write("a", std::string("b")));
  EXPECT_EQ(store.get("a"), PreferenceValue(std::string("b")));
  EXPECT_EQ(tolvex::testing::readFile(path), "{\"kept\": \"value\", ");
  // The listing shows that the failed move and the refused write left no other file behind.
  EXPECT_THAT(tolvex::testing::directoryEntries(dir.path()), ElementsAre(path.filename().string()));
}

TEST(FilePreferencesStore, EntriesOfOtherTypesAreKeptButNotAnswered) {
  TempDir dir;
  const auto path = dir.path() / "prefs.json";
  // The "huge" number is 2^64 - 1, beyond the largest signed 64-bit integer, so it cannot be
  // answered as one; only "n" has a type the store hands out.
  tolvex::testing::writeFile(path, R"({"flag": true, "ratio": 1.5, "huge": 18446744073709551615, "n": 3})");
  FilePreferencesStore store(path, {});
  EXPECT_EQ(store.get("flag"), std::nullopt);
  EXPECT_EQ(store.get("ratio"), std::nullopt);
  EXPECT_EQ(store.get("huge"), std::nullopt);
  EXPECT_EQ(store.get("n"), PreferenceValue(std::int64_t{3}));
  // Changing "n" writes the whole file anew, so entries that get does not answer have to be
  // carried along or they would be lost here.
  ASSERT_TRUE(store.write("n", std::int64_t{4}));
  const auto onDisk = nlohmann::json::parse(tolvex::testing::readFile(path));
  EXPECT_EQ(onDisk.at("flag"), true);
  EXPECT_EQ(onDisk.at("n"), 4);
}

TEST(FilePreferencesStore, TextJsonCannotHoldIsRefusedAndLaterWritesGoOn) {
  TempDir dir;
  FilePreferencesStore store(dir.path() / "prefs.json", {});
  // The byte 0xff never occurs in UTF-8. Such a text is kept out of memory too, unlike a value
  // whose write failed on the disk: all entries are written together, so it would make every later
  // write fail as well.
  EXPECT_FALSE(store.write("bad", std::string("\xff\xfe")));
  EXPECT_EQ(store.get("bad"), std::nullopt);
  EXPECT_TRUE(store.write("good", std::string("fine")));
}

TEST(FilePreferencesStore, RemoveDomainDeletesTheFileAndTheMemory) {
  TempDir dir;
  const auto path = dir.path() / "prefs.json";
  {
    FilePreferencesStore store(path, {});
    ASSERT_TRUE(store.write("a", std::string("b")));
    EXPECT_TRUE(store.removeDomain());
    EXPECT_EQ(store.get("a"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(path));
    // Removal succeeds without a file, so callers may repeat it.
    EXPECT_TRUE(store.removeDomain());  // nothing left to remove
  }
  const FilePreferencesStore reopened(path, {});
  EXPECT_EQ(reopened.get("a"), std::nullopt);
}

TEST(FilePreferencesStore, StoresOfOnePathSeeEachOthersWrites) {
  TempDir dir;
  const auto path = dir.path() / "prefs.json";
  FilePreferencesStore first(path, {});
  // The extra "." spells the same file differently. Comparing the paths as plain text would take
  // these for two files, and each store would miss the other's writes.
  FilePreferencesStore second(dir.path() / "." / "prefs.json", {});
  ASSERT_TRUE(first.write("from first", std::string("1")));
  EXPECT_EQ(second.get("from first"), PreferenceValue(std::string("1")));
  ASSERT_TRUE(second.write("from second", std::string("2")));
  EXPECT_EQ(first.get("from second"), PreferenceValue(std::string("2")));
  const auto onDisk = nlohmann::json::parse(tolvex::testing::readFile(path));
  // Had the second store written only what it was itself given, "from first" would be missing from
  // the file.
  EXPECT_EQ(onDisk.size(), 2U);
  // Removal through one store empties the other as well; otherwise its next write could bring the
  // old values back.
  ASSERT_TRUE(first.removeDomain());
  EXPECT_EQ(second.get("from second"), std::nullopt);
}

TEST(FilePreferencesStore, ConcurrentWritesKeepEveryValue) {
  TempDir dir;
  const auto path = dir.path() / "prefs.json";
  // 8 threads with 25 writes each make 200 distinct keys, and the value t * 1000 + i tells them
  // apart: "t3-7" holds 3007.
  constexpr int kThreads = 8;
  constexpr int kWrites = 25;
  {
    FilePreferencesStore first(path, {});
    FilePreferencesStore second(path, {});
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is captured by value because the loop goes on changing it. The
      // references stay valid because the threads are joined before the scope ends.
      writers.emplace_back([&, t] {
        // Even threads use the first store and odd ones the second, so writes compete both within
        // one store and between two stores of the same file.
        auto& store = t % 2 == 0 ? first : second;
        for (int i = 0; i < kWrites; ++i) {
          EXPECT_TRUE(store.write(fmt::format("t{}-{}", t, i), std::int64_t{t * 1000 + i}));
        }
      });
    }
    for (auto& writer : writers) {
      writer.join();
    }
  }
  const FilePreferencesStore reopened(path, {});
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kWrites; ++i) {
      EXPECT_EQ(reopened.get(fmt::format("t{}-{}", t, i)), PreferenceValue(std::int64_t{t * 1000 + i}));
    }
  }
  EXPECT_THAT(tolvex::testing::directoryEntries(dir.path()), ElementsAre("prefs.json"));
}

TEST(FilePreferencesStore, UnusableDirectoryIsUnavailableAndWritesFail) {
  TempDir dir;
  tolvex::testing::writeFile(dir.path() / "plain-file", "x");
  // The parent is a regular file, so the directory can be neither used nor created, whatever
  // rights the user has.
  FilePreferencesStore store(dir.path() / "plain-file" / "prefs.json", {});
  EXPECT_FALSE(store.available());
  EXPECT_FALSE(store.write("a", std::string("b")));
}

}  // namespace
}  // namespace tolvex::common
