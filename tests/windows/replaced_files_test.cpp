// Files replaced with MoveFileExW: a write that fails leaves the file as it
// was, with no temp file behind, and the store's next write succeeds.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scratch_files.h"
#include "tolvex/common/atomic_file.h"
#include "tolvex/common/file_preferences_store.h"

namespace tolvex::common {
namespace {

using ::testing::ElementsAre;
using tolvex::testing::TempDir;

// Another program (a virus scanner, a backup) holds the file open without
// letting anyone replace it.
class HeldOpen {
 public:
  // Sharing only reads lets the test still read the file, while a delete or rename over it fails
  // for as long as the handle is open.
  explicit HeldOpen(const std::filesystem::path& file)
      : handle_(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  [[nodiscard]] bool holding() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(WindowsReplacedFiles, APreferencesFileSurvivesAFailedWrite) {
  TempDir dir;
  const auto file = dir.path() / "org.tolvex.game" / "preferences.json";
  {
    FilePreferencesStore store(file, {});
    ASSERT_TRUE(store.write("platformtype", std::int64_t{1000}));
  }
  const std::string before = tolvex::testing::readFile(file);
  // Built before the file is held and kept until after, so the same store object meets both the
  // failure and the later success.
  FilePreferencesStore store(file, {});
  {
    const HeldOpen other(file);
    ASSERT_TRUE(other.holding());
    EXPECT_FALSE(store.write("platformtype", std::int64_t{0}));
  }
  EXPECT_EQ(tolvex::testing::readFile(file), before);
  // The folder's full listing is compared, so a temp file left by the failed write would show up
  // under whatever name it had.
  EXPECT_THAT(tolvex::testing::directoryEntries(file.parent_path()), ElementsAre("preferences.json"));

  // Once the other program lets go, the next write goes through.
  EXPECT_TRUE(store.write("platformtype", std::int64_t{0}));
  // A new store has to load the value from disk, so this does not merely repeat what the writing
  // store remembers.
  EXPECT_EQ(FilePreferencesStore(file, {}).get("platformtype"), platform::PreferenceValue(std::int64_t{0}));
}

TEST(WindowsReplacedFiles, AWriterThatStopsHalfWayLeavesTheFileWhole) {
  TempDir dir;
  const auto file = dir.path() / "keychain.json";
  ASSERT_TRUE(replaceFileAtomically(file, R"({"uuid": "kept"})"));
  {
    // The replacement goes out of scope after half a JSON object and without being committed,
    // which must drop its temp file and leave the target alone.
    auto pending = PendingReplacement::begin(file);
    ASSERT_TRUE(pending && pending->write(R"({"uuid": )"));
  }
  EXPECT_EQ(tolvex::testing::readFile(file), R"({"uuid": "kept"})");
  EXPECT_THAT(tolvex::testing::directoryEntries(dir.path()), ElementsAre("keychain.json"));
}

TEST(WindowsReplacedFiles, AFileSetAsideNeverReplacesAnEarlierCopy) {
  TempDir dir;
  const auto file = dir.path() / "store-transactions.json";
  // Both rounds use the same file name, so the second copy would overwrite the first if the name
  // it is set aside under were reused.
  for (const char* damage : {"first", "second"}) {
    tolvex::testing::writeFile(file, damage);
    ASSERT_TRUE(setFileAside(file).has_value());
  }
  // The copies are compared by content, in any order, so the test does not depend on how they are
  // named.
  std::vector<std::string> kept;
  for (const auto& name : tolvex::testing::directoryEntries(dir.path())) {
    kept.push_back(tolvex::testing::readFile(dir.path() / name));
  }
  EXPECT_THAT(kept, ::testing::UnorderedElementsAre("first", "second"));
}

TEST(WindowsReplacedFiles, OnlyAFolderOrWhereOneCanBeMadeIsUsable) {
  TempDir dir;
  EXPECT_TRUE(directoryUsable(dir.path() / "not" / "yet" / "made"));
  const auto file = dir.path() / "plain-file";
  tolvex::testing::writeFile(file, "x");
  EXPECT_FALSE(directoryUsable(file));
  // A path below a plain file can never become a folder, unlike the missing levels above, which
  // can be created.
  EXPECT_FALSE(directoryUsable(file / "below"));
}

}  // namespace
}  // namespace tolvex::common
