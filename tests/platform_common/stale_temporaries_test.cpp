// The temp files of writers killed half-way, for both file stores: removed
// when a store opens, but never one a running writer still holds, and never
// anything else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include "child_process.h"
#endif
#include "scratch_files.h"
#include "tolvex/common/atomic_file.h"
#include "tolvex/common/file_keychain_store.h"
#include "tolvex/common/file_preferences_store.h"
#include "tolvex/common/writable_folder.h"

namespace tolvex::common {
namespace {

using tolvex::testing::TempDir;
#ifndef _WIN32
using tolvex::testing::PipedProcess;
#endif
using ::testing::ElementsAre;

// Lets the same tests run against both stores. Opening is enough for them, because leftovers are
// cleared when a store is constructed.
struct StoreKind {
  std::string name;
  std::string fileName;
  // Opens a store of the file and lets it go again.
  std::function<void(const std::filesystem::path&)> open;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the object's raw bytes.
void PrintTo(const StoreKind& kind, std::ostream* out) { *out << kind.name; }

const StoreKind kPreferences{"preferences", "preferences.json",
                             [](const std::filesystem::path& path) { FilePreferencesStore(path, {}); }};
const StoreKind kKeychain{"keychain", "keychain.json",
                          [](const std::filesystem::path& path) { FileKeychainStore{path}; }};

// Each test gets its own directory and, from its parameter, the store to open and the file name to
// use. Whatever else is in the directory is what others() reports.
class StaleTemporaries : public ::testing::TestWithParam<StoreKind> {
 protected:
  [[nodiscard]] std::filesystem::path storeFile() const { return dir_.path() / GetParam().fileName; }
  void openStore() const { GetParam().open(storeFile()); }
  // The directory's names that are not the store's file.
  [[nodiscard]] std::vector<std::string> others() const {
    std::vector<std::string> names;
    for (const auto& name : tolvex::testing::directoryEntries(dir_.path())) {
      if (name != GetParam().fileName) names.push_back(name);
    }
    return names;
  }

  TempDir dir_;
};

TEST_P(StaleTemporaries, OnlyDeadWritersFilesGo) {
  const std::string file = GetParam().fileName;
  tolvex::testing::writeFile(storeFile(), R"({"kept": "yes"})");
  // A temp file is named with a dot, the store's file name, another dot and six letters or digits,
  // as in ".preferences.json.Ab12Cd".
  for (const auto* suffix : {"Ab12Cd", "zzzzzz", "000000"}) {
    tolvex::testing::writeFile(dir_.path() / ("." + file + "." + suffix), "{\"half\": ");
  }
  // Each name misses the pattern in one respect: an ending of three, five or seven characters, a
  // hyphen among the six, no leading dot, another file's name, or something after the six.
  const std::vector<std::string> lookalikes{
      "." + file + ".tmp",    "." + file + ".Ab12C",  "." + file + ".Ab12Cd7", "." + file + ".Ab-2Cd",
      file + ".Ab12Cd",       ".other.json.Ab12Cd",   "." + file + ".Ab12Cd.bak",
  };
  for (const auto& name : lookalikes) {
    tolvex::testing::writeFile(dir_.path() / name, "not ours");
  }
  // Named like a temp file but not a regular file: a directory, and a link
  // whose target must survive (where the system lets a user make links:
  // Wine's Windows does not).
  std::filesystem::create_directory(dir_.path() / ("." + file + ".Dir123"));
  tolvex::testing::writeFile(dir_.path() / "target", "linked");
  std::error_code noLinks;
  // The error code keeps a system without links from throwing; the link is then left out of the
  // expected names.
  std::filesystem::create_symlink(dir_.path() / "target", dir_.path() / ("." + file + ".Lnk123"), noLinks);

  openStore();

  std::vector<std::string> expected = lookalikes;
  expected.push_back("." + file + ".Dir123");
  if (!noLinks) expected.push_back("." + file + ".Lnk123");
  expected.push_back("target");
  // The directory listing comes in sorted order, so the expected names have to be sorted as well.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(others(), expected);
  EXPECT_EQ(tolvex::testing::readFile(dir_.path() / "target"), "linked");
  EXPECT_EQ(tolvex::testing::readFile(storeFile()), R"({"kept": "yes"})");
}

TEST_P(StaleTemporaries, KeptWhileAWriterHoldsThem) {
  tolvex::testing::writeFile(storeFile(), R"({"kept": "yes"})");
  auto writer = PendingReplacement::begin(storeFile());
  ASSERT_TRUE(writer && writer->write("{\"half\": "));
  // The unfinished replacement shows as exactly one extra name next to the store's file.
  const auto held = others();
  ASSERT_EQ(held.size(), 1U);

  // The store opens in the same process as the writer, so a held file has to be recognised even
  // there. Record locks taken with fcntl, for one, never conflict within a process.
  openStore();
  EXPECT_EQ(others(), held);
  ASSERT_TRUE(writer->write("1}"));
  // Committing puts the finished text in place of the old file, so the temp name disappears and
  // "kept" gives way to the joined halves.
  ASSERT_EQ(writer->commit(), FileReplacement::replaced);
  EXPECT_THAT(others(), ElementsAre());
  EXPECT_EQ(tolvex::testing::readFile(storeFile()), R"({"half": 1})");
}

#ifndef _WIN32
TEST_P(StaleTemporaries, KeptWhileTheirWriterRuns) {
  tolvex::testing::writeFile(storeFile(), R"({"kept": "yes"})");
  auto first = std::make_unique<PipedProcess>(std::vector<std::string>{TOLVEX_STALLED_WRITER, storeFile()});
  // The child prints "ready" only after writing its half, so its temp file is sure to exist once
  // the line has been read.
  ASSERT_EQ(first->readLine(10), "ready");
  const auto firstTemp = others();
  ASSERT_EQ(firstTemp.size(), 1U);
  auto second = std::make_unique<PipedProcess>(std::vector<std::string>{TOLVEX_STALLED_WRITER, storeFile()});
  ASSERT_EQ(second->readLine(10), "ready");
  // The second writer's start left the first one's file alone.
  ASSERT_EQ(others().size(), 2U);

  openStore();
  EXPECT_EQ(others().size(), 2U);

  first.reset();  // killed half-way
  openStore();
  const auto remaining = others();
  ASSERT_EQ(remaining.size(), 1U);
  // One name is left and it is not the first writer's, so the file of the writer still running is
  // the one that survived.
  EXPECT_NE(remaining, firstTemp);

  second.reset();
  openStore();
  EXPECT_THAT(others(), ElementsAre());
  // Neither writer committed, so the store's file still has its first contents.
  EXPECT_EQ(tolvex::testing::readFile(storeFile()), R"({"kept": "yes"})");
}

#endif

// The data folder's write check: its probe goes, and so do probes that
// earlier checks left behind, but nothing else and none a check holds.
TEST(WritableFolder, AProbeLeftBehindGoesAtTheNextCheck) {
  TempDir dir;
  // A probe left by an earlier check ends in six letters or digits; the "other" in the next name
  // has only five, so that file has to stay.
  tolvex::testing::writeFile(dir.path() / ".tolvex-write-check-Ab12Cd", "");
  tolvex::testing::writeFile(dir.path() / ".tolvex-write-check-other", "not ours");
  tolvex::testing::writeFile(dir.path() / "preferences.json", "{}");
  // No answer means that the folder can be written to. The listing below also shows that the check
  // took away its own probe.
  EXPECT_EQ(whyFolderUnwritable(dir.path()), std::nullopt);
  EXPECT_THAT(tolvex::testing::directoryEntries(dir.path()), ElementsAre(".tolvex-write-check-other", "preferences.json"));

  const auto made = dir.path() / "a" / "b";
  // The check creates missing folders itself, here two levels.
  EXPECT_EQ(whyFolderUnwritable(made), std::nullopt);
#ifndef _WIN32
  EXPECT_EQ(tolvex::testing::fileMode(made), 0700U);
#endif
  EXPECT_THAT(tolvex::testing::directoryEntries(made), ElementsAre());

  tolvex::testing::writeFile(dir.path() / "plain-file", "x");
  // A folder below a regular file cannot be made, so the check answers with a text that names the
  // path.
  const auto problem = whyFolderUnwritable(dir.path() / "plain-file" / "data");
  ASSERT_TRUE(problem);
  EXPECT_THAT(*problem, ::testing::HasSubstr("plain-file"));
}

// GoogleTest accepts only letters, digits and underscores in these names, which a new store kind's
// name has to respect too.
INSTANTIATE_TEST_SUITE_P(FileStores, StaleTemporaries, ::testing::Values(kPreferences, kKeychain),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace tolvex::common
