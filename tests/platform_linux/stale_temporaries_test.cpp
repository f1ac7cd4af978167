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

#include "child_process.h"
#include "test_files.h"
#include "tolvex/linux/file_keychain_store.h"
#include "tolvex/linux/file_preferences_store.h"
#include "tolvex/linux/writable_folder.h"

namespace tolvex::linux_host {
namespace {

using testing::TempDir;
using tolvex::testing::PipedProcess;
using ::testing::ElementsAre;

struct StoreKind {
  std::string name;
  std::string fileName;
  // Opens a store of the file and lets it go again.
  std::function<void(const std::filesystem::path&)> open;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const StoreKind& kind, std::ostream* out) { *out << kind.name; }

const StoreKind kPreferences{"preferences", "preferences.json",
                             [](const std::filesystem::path& path) { FilePreferencesStore(path, {}); }};
const StoreKind kKeychain{"keychain", "keychain.json",
                          [](const std::filesystem::path& path) { FileKeychainStore{path}; }};

// Each test runs once per store, in a directory of its own, so others() sees just what the test,
// the store and the writers put there.
class StaleTemporaries : public ::testing::TestWithParam<StoreKind> {
 protected:
  [[nodiscard]] std::filesystem::path storeFile() const { return dir_.path() / GetParam().fileName; }
  void openStore() const { GetParam().open(storeFile()); }
  // The directory's names that are not the store's file.
  [[nodiscard]] std::vector<std::string> others() const {
    std::vector<std::string> names;
    for (const auto& name : testing::directoryEntries(dir_.path())) {
      if (name != GetParam().fileName) names.push_back(name);
    }
    return names;
  }

  TempDir dir_;
};

TEST_P(StaleTemporaries, OnlyDeadWritersFilesGo) {
  const std::string file = GetParam().fileName;
  testing::writeFile(storeFile(), R"({"kept": "yes"})");
  // The names to be removed are a dot, the store's file name, a dot and six letters or digits,
  // such as ".keychain.json.Ab12Cd". These files are written and closed at once, so no writer
  // holds them.
  for (const auto* suffix : {"Ab12Cd", "zzzzzz", "000000"}) {
    testing::writeFile(dir_.path() / ("." + file + "." + suffix), "{\"half\": ");
  }
  // Near misses that must stay: suffixes of three, five and seven characters, one with a dash, a
  // name without the leading dot, one for another file, and one with something after the six
  // characters.
  const std::vector<std::string> lookalikes{
      "." + file + ".tmp",    "." + file + ".Ab12C",  "." + file + ".Ab12Cd7", "." + file + ".Ab-2Cd",
      file + ".Ab12Cd",       ".other.json.Ab12Cd",   "." + file + ".Ab12Cd.bak",
  };
  for (const auto& name : lookalikes) {
    testing::writeFile(dir_.path() / name, "not ours");
  }
  // Named like a temp file but not a regular file: a directory, and a link
  // whose target must survive.
  std::filesystem::create_directory(dir_.path() / ("." + file + ".Dir123"));
  testing::writeFile(dir_.path() / "target", "linked");
  std::filesystem::create_symlink(dir_.path() / "target", dir_.path() / ("." + file + ".Lnk123"));

  openStore();

  std::vector<std::string> expected = lookalikes;
  expected.push_back("." + file + ".Dir123");
  expected.push_back("." + file + ".Lnk123");
  expected.push_back("target");
  // others() returns its names sorted, and comparing vectors depends on order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(others(), expected);
  EXPECT_EQ(testing::readFile(dir_.path() / "target"), "linked");
  EXPECT_EQ(testing::readFile(storeFile()), R"({"kept": "yes"})");
}

TEST_P(StaleTemporaries, KeptWhileTheirWriterRuns) {
  testing::writeFile(storeFile(), R"({"kept": "yes"})");
  auto first = std::make_unique<PipedProcess>(std::vector<std::string>{TOLVEX_STALLED_WRITER, storeFile()});
  // "ready" comes after the child has written its half, so its temp file exists by the time the
  // directory is listed.
  ASSERT_EQ(first->readLine(10), "ready");
  const auto firstTemp = others();
  ASSERT_EQ(firstTemp.size(), 1U);
  auto second = std::make_unique<PipedProcess>(std::vector<std::string>{TOLVEX_STALLED_WRITER, storeFile()});
  ASSERT_EQ(second->readLine(10), "ready");
  ASSERT_EQ(others().size(), 2U);

  // Both writers are alive, so opening the store must leave both files alone.
  openStore();
  EXPECT_EQ(others().size(), 2U);

  first.reset();  // killed half-way
  openStore();
  const auto remaining = others();
  ASSERT_EQ(remaining.size(), 1U);
  // The file left is not the first writer's. This shows that cleaning goes writer by writer: a
  // live one does not protect a dead one's file, nor is its own file lost.
  EXPECT_NE(remaining, firstTemp);

  second.reset();
  openStore();
  EXPECT_THAT(others(), ElementsAre());
  EXPECT_EQ(testing::readFile(storeFile()), R"({"kept": "yes"})");
}

// The data folder's write check: its probe goes, and so do probes that
// earlier checks left behind, but nothing else and none a check holds.
TEST(LinuxWritableFolder, AProbeLeftBehindGoesAtTheNextCheck) {
  TempDir dir;
  testing::writeFile(dir.path() / ".tolvex-write-check-Ab12Cd", "");
  testing::writeFile(dir.path() / ".tolvex-write-check-other", "not ours");
  testing::writeFile(dir.path() / "preferences.json", "{}");
  EXPECT_EQ(whyFolderUnwritable(dir.path()), std::nullopt);
  EXPECT_THAT(testing::directoryEntries(dir.path()), ElementsAre(".tolvex-write-check-other", "preferences.json"));

  const auto made = dir.path() / "a" / "b";
  EXPECT_EQ(whyFolderUnwritable(made), std::nullopt);
  EXPECT_EQ(testing::fileMode(made), 0700U);
  EXPECT_THAT(testing::directoryEntries(made), ElementsAre());

  testing::writeFile(dir.path() / "plain-file", "x");
  const auto problem = whyFolderUnwritable(dir.path() / "plain-file" / "data");
  ASSERT_TRUE(problem);
  EXPECT_THAT(*problem, ::testing::HasSubstr("plain-file"));
}

// The store's name becomes part of the test's name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(LinuxFileStores, StaleTemporaries, ::testing::Values(kPreferences, kKeychain),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace tolvex::linux_host
