// The device identifier and the stored keys under a file system that fails:
// a probe of a game's start runs with one call of a kind failing (the
// fault shim), then again without faults. The identifier every clean start
// sees never changes (a start that could not read it goes on with a
// temporary one it never stores), and no preference or keychain item one
// clean start saw is missing at the next.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "fault_shim.h"
#include "scratch_files.h"

namespace {

using tolvex::testing::EnvironmentChanges;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What one start of the probe saw.
struct Start {
  bool started = false;
  std::string device;
  bool temporary = false;
  std::map<std::string, std::string> preferences;
  std::map<std::string, std::string> items;
  std::string output;
};

class StoredFilesUnderFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    tolvex::testing::writeFile(settings_, nlohmann::json{{"dataDir", data_.string()}}.dump());
  }

  Start probe(const std::string& key, const EnvironmentChanges& environment = {}) {
    std::vector<std::string> arguments{TOLVEX_STORED_FILES_PROBE, settings_.string(), key};
    arguments.insert(arguments.end(), keys_.begin(), keys_.end());
    const auto result = tolvex::testing::runProcess(arguments, std::chrono::seconds(20), environment);
    Start start;
    start.output = result.out + result.err;
    start.started = result.exitCode == 0;
    std::istringstream lines(result.out);
    for (std::string kind, name, value; lines >> kind;) {
      if (kind == "device") {
        lines >> start.device;
      } else if (kind == "temporary") {
        start.temporary = true;
      } else if (kind == "preference" || kind == "item") {
        lines >> name >> value;
        (kind == "preference" ? start.preferences : start.items)[name] = value;
      }
    }
    return start;
  }

  // A clean start: the identifier is the first one, and every key the last
  // clean start saw is still there with its value.
  void expectNothingLost(const std::string& what) {
    Start clean = probe("");
    ASSERT_TRUE(clean.started) << what << "\n" << clean.output;
    EXPECT_EQ(clean.device, device_) << what;
    EXPECT_FALSE(clean.temporary) << what;
    for (const auto& [key, value] : seen_.preferences) EXPECT_EQ(clean.preferences[key], value) << what << ": " << key;
    for (const auto& [key, value] : seen_.items) EXPECT_EQ(clean.items[key], value) << what << ": " << key;
    seen_ = clean;
  }

  tolvex::testing::TempDir dir_{"tolvex-stored-faults"};
  std::filesystem::path data_ = dir_.path() / "device";
  std::filesystem::path settings_ = dir_.path() / "settings.json";
  std::vector<std::string> keys_;
  std::string device_;
  Start seen_;
};

EnvironmentChanges fault(const std::string& call, const std::string& path, int nth, int times) {
  return tolvex::testing::withFaultShim(TOLVEX_FAULT_SHIM, {{"TOLVEX_FAULT_CALL", call},
                                                            {"TOLVEX_FAULT_PATH", path},
                                                            {"TOLVEX_FAULT_NTH", std::to_string(nth)},
                                                            {"TOLVEX_FAULT_TIMES", std::to_string(times)}});
}

TEST_F(StoredFilesUnderFaults, TheDeviceIdentifierNeverChangesAndNoStoredKeyIsLost) {
  keys_.push_back("key-0");
  const Start first = probe("key-0");
  ASSERT_TRUE(first.started) << first.output;
  device_ = first.device;
  ASSERT_EQ(device_.size(), 36U) << first.output;
  expectNothingLost("the first start");
  ASSERT_EQ(seen_.preferences.size(), 1U);
  ASSERT_EQ(seen_.items.size(), 1U);

  struct Kind {
    const char* call;
    std::string path;
    int times;  // 0: every call from the first one failing on
  };
  const std::string folder = data_.string() + "$";
  const std::vector<Kind> kinds{
      {"open", "keychain.json", 1},      {"open", "keychain.json", 0},     {"read", "keychain.json", 1},
      {"read", "keychain.json", 0},      {"open", "preferences.json", 1},  {"open", "preferences.json", 0},
      {"read", "preferences.json", 1},   {"read", "preferences.json", 0},  {"write", "keychain.json", 1},
      {"write", "preferences.json", 1},  {"fsync", "keychain.json", 1},    {"fsync", "preferences.json", 1},
      {"fsync", folder, 0},              {"rename", "keychain.json", 1},   {"rename", "preferences.json", 1},
  };
  int temporaries = 0;
  for (const Kind& kind : kinds) {
    for (int nth = 1; nth <= 3; ++nth) {
      const std::string what = std::string(kind.call) + " " + kind.path + " #" + std::to_string(nth) +
                               (kind.times == 0 ? " on" : "");
      const std::string key = "key-" + std::to_string(keys_.size());
      keys_.push_back(key);
      const Start faulty = probe(key, fault(kind.call, kind.path, nth, kind.times));
      ASSERT_TRUE(faulty.started) << what << "\n" << faulty.output;
      if (faulty.temporary) {
        ++temporaries;
        EXPECT_NE(faulty.device, device_) << what;
      } else {
        EXPECT_EQ(faulty.device, device_) << what << "\n" << faulty.output;
      }
      expectNothingLost(what);
    }
  }
  EXPECT_GT(temporaries, 0) << "a keychain that cannot be read at all gives a temporary identifier";
  EXPECT_GT(seen_.preferences.size(), 10U) << "the writes that could be made were made";
  for (const auto& entry : std::filesystem::directory_iterator(data_)) {
    EXPECT_THAT(entry.path().filename().string(), ::testing::Not(HasSubstr(".corrupt-")))
        << "nothing that could be read was taken for damaged";
  }
}

// The data folder's write check: a probe whose removal or close failed is
// left behind by that start (which refuses the folder), and gone after the next.
TEST_F(StoredFilesUnderFaults, AWriteCheckThatCouldNotCleanUpIsCleanedAtTheNextStart) {
  std::filesystem::create_directories(data_);
  for (const char* call : {"unlink", "close"}) {
    SCOPED_TRACE(call);
    const Start refused = probe("", fault(call, ".tolvex-write-check-", 1, 1));
    EXPECT_FALSE(refused.started);
    const Start clean = probe("");
    EXPECT_TRUE(clean.started) << clean.output;
    std::vector<std::string> probes;
    for (const auto& entry : std::filesystem::directory_iterator(data_)) {
      if (entry.path().filename().string().starts_with(".tolvex-write-check-")) probes.push_back(entry.path());
    }
    EXPECT_THAT(probes, IsEmpty());
  }
}

}  // namespace
