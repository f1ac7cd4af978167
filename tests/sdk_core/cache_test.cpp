/*
 * Puts the SDK's two stores, the preferences cache and the keychain, through writes, reads and
 * removals by way of TolvexUtil. The tests call restart() between a write and a read to show that
 * the value reached its file and not just memory. The stores treat some input differently: an
 * empty key is ordinary in the cache but ignored by the keychain, and a cleared cache key keeps a
 * marker while a cleared keychain item reads as empty. The device identifier lives in the
 * keychain, so its tests damage, clear and restore that store.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core_test.h"
#include "util/TolvexUtil.h"

namespace tolvex::test {
namespace {

using ::testing::IsEmpty;
using ::testing::Not;
using Value = TolvexUtil::CacheValue;

// Going through std::string makes the entry a text one. Entries can also hold an integer, which
// the tests write as std::int64_t.
Value text(const char* value) { return Value(std::string(value)); }

using CacheTest = CoreTest;

TEST_F(CacheTest, PlatformTypeRoundTripsAsText) {
  EXPECT_FALSE(TolvexUtil::getCacheData("platformtype").has_value());
  EXPECT_TRUE(TolvexUtil::setCacheData("platformtype", text("1000")));
  const auto cached = TolvexUtil::getCacheData("platformtype");
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(*cached, text("1000"));
  // The entry stays text in the store; the number is worked out from it when asked for.
  EXPECT_EQ(TolvexUtil::integerValue(*cached), 1000);
}

TEST_F(CacheTest, IntegerValueOfEntries) {
  struct Case {
    Value value;
    std::int64_t integer;
    const char* text;
  };
  // Leading digits are read and the rest is dropped, so "12abc" gives 12. Text with no leading
  // number gives 0, which a caller cannot tell from a stored "0".
  for (const Case& c : {Case{text("1000"), 1000, "1000"}, Case{text("-1"), -1, "-1"}, Case{text("12abc"), 12, "12abc"},
                        Case{text("abc"), 0, "abc"}, Case{text(""), 0, ""}, Case{Value(std::int64_t{-1}), -1, "-1"}}) {
    EXPECT_EQ(TolvexUtil::integerValue(c.value), c.integer) << c.text;
    EXPECT_EQ(TolvexUtil::textValue(c.value), c.text);
  }
}

TEST_F(CacheTest, MissingValueRemovesTheKey) {
  TolvexUtil::setCacheData("agreeterms", text("1"));
  // Storing no value is how a key is really removed. clearCacheData is different: it leaves -1
  // behind.
  TolvexUtil::setCacheData("agreeterms", std::nullopt);
  EXPECT_FALSE(TolvexUtil::getCacheData("agreeterms").has_value());
  restart();
  EXPECT_FALSE(TolvexUtil::getCacheData("agreeterms").has_value());
}

TEST_F(CacheTest, EmptyKeyIsAnOrdinaryKey) {
  TolvexUtil::setCacheData("", text("v"));
  EXPECT_EQ(TolvexUtil::getCacheData(""), text("v"));
}

TEST_F(CacheTest, ClearCacheDataLeavesMinusOne) {
  TolvexUtil::setCacheData("agreeterms", text("1"));
  TolvexUtil::clearCacheData("agreeterms");
  const auto cached = TolvexUtil::getCacheData("agreeterms");
  // A cleared key still has a value, so code that looks only for presence would take it as set;
  // the test has to be for -1. After the restart the marker comes back as an integer, not as text.
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(TolvexUtil::integerValue(*cached), -1);
  restart();
  const auto reread = TolvexUtil::getCacheData("agreeterms");
  ASSERT_TRUE(reread.has_value());
  EXPECT_EQ(*reread, Value(std::int64_t{-1}));
}

TEST_F(CacheTest, ClearAllRemovesEverythingButSignsOutAndKeepsTheDeviceId) {
  // Asking before the clearing makes sure an identifier exists, so the later comparison shows that
  // it was kept.
  const std::string uuid = TolvexUtil::getDeviceUUID();
  TolvexSDK::sharedManager().setPlatformType(kPlatformGuest);
  for (const char* key : {"agreeterms", "servicemode", "banner_12", "banner_abc", "other.component.key"}) {
    TolvexUtil::setCacheData(key, text("1"));
  }
  TolvexUtil::setCacheData("platformtype", text("1000"));
  TolvexUtil::updateKeychainCache("kept-item", std::string("kept"));

  TolvexUtil::clearAllCacheData();

  // Run once straight after the clearing and once after a restart, so both the live state and the
  // files must agree. The platform type is the one key that stays, as the text "-1" and not the
  // integer left by clearCacheData.
  const auto check = [&] {
    for (const char* key : {"agreeterms", "servicemode", "banner_12", "banner_abc", "other.component.key"}) {
      EXPECT_FALSE(TolvexUtil::getCacheData(key).has_value()) << key;
    }
    EXPECT_EQ(TolvexUtil::getCacheData("platformtype"), text("-1"));
    EXPECT_EQ(TolvexUtil::getDeviceUUID(), uuid);
    EXPECT_EQ(TolvexUtil::getKeychainCache("kept-item"), "kept");
  };
  check();
  EXPECT_EQ(TolvexSDK::sharedManager().platformType(), kPlatformNone);
  restart();
  check();
}

TEST_F(CacheTest, PreferencesSurviveARestart) {
  TolvexUtil::setCacheData("servicemode", text("BETA"));
  TolvexUtil::setCacheData("banner_7", text("2026-03-02"));
  TolvexUtil::clearCacheData("agreeterms");
  restart();
  EXPECT_EQ(TolvexUtil::getCacheData("servicemode"), text("BETA"));
  EXPECT_EQ(TolvexUtil::getCacheData("banner_7"), text("2026-03-02"));
  EXPECT_EQ(TolvexUtil::getCacheData("agreeterms"), Value(std::int64_t{-1}));
}

// The files set aside next to the preferences, and what each holds.
std::set<std::string> contentsSetAside(const std::filesystem::path& dir) {
  // Files are matched by what they hold, since only the beginning of their names is fixed. They
  // pile up over the cases, so the caller looks for its own content and not for a number of files.
  std::set<std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("preferences.json.corrupt-")) {
      contents.insert(testing::readFile(entry.path()));
    }
  }
  return contents;
}

TEST_F(CacheTest, UnusablePreferencesFileReadsAsEmptyWithAWarningAndIsKept) {
  struct Case {
    const char* name;
    std::string content;
  };
  // The explicit length of 10 is needed because the garbage begins with a zero byte, at which a
  // plain C string would end. The last case is valid JSON whose top level is an array, so parsing
  // alone is not enough to accept a file.
  for (const Case& c : {Case{"truncated", R"({"platformtype": "10)"}, Case{"garbage", std::string("\x00\xff\x13garbage", 10)},
                        Case{"not an object", "[1, 2, 3]"}}) {
    SCOPED_TRACE(c.name);
    writeFile(dataDir() / "preferences.json", c.content);
    restart();
    EXPECT_THAT(host().warnings(), Not(IsEmpty()));
    EXPECT_FALSE(TolvexUtil::getCacheData("platformtype").has_value());
    EXPECT_EQ(contentsSetAside(dataDir()).count(c.content), 1U) << "set aside, never written over";
    initSDK();
    EXPECT_EQ(TolvexSDK::sharedManager().platformType(), kPlatformNone);  // nothing restored

    // The next write replaces the file with a usable one.
    EXPECT_TRUE(TolvexUtil::setCacheData("servicemode", text("ALPHA")));
    restart();
    // The start on the damaged file did warn, so an empty list after this restart means the
    // rewritten file was read without complaint.
    EXPECT_THAT(host().warnings(), IsEmpty());
    EXPECT_EQ(TolvexUtil::getCacheData("servicemode"), text("ALPHA"));
  }
}

// Groups of 8, 4, 4, 4 and 12 digits with four hyphens make 36 characters. The 4 opening the third
// group is the version, and 8, 9, A or B opening the fourth is the variant; lower case does not
// match.
const std::regex kUpperCaseUUIDv4("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");

TEST_F(CacheTest, DeviceIdIsAnUpperCaseV4UuidKeptAcrossRestarts) {
  const std::string uuid = TolvexUtil::getDeviceUUID();
  EXPECT_EQ(uuid.size(), 36U);
  EXPECT_TRUE(std::regex_match(uuid, kUpperCaseUUIDv4)) << uuid;
  EXPECT_EQ(TolvexUtil::getDeviceUUID(), uuid);
  EXPECT_EQ(TolvexSDK::getDevice()->mobileID(), uuid);
  restart();
  EXPECT_EQ(TolvexUtil::getDeviceUUID(), uuid);
  EXPECT_EQ(TolvexSDK::getDevice()->mobileID(), uuid);
  EXPECT_THAT(logMessages(), IsEmpty());  // the identifier is never logged
}

// A keychain that cannot be read is no keychain without an identifier: the
// run goes on with a temporary one, and the stored one is back next time.
TEST_F(CacheTest, DeviceIdIsNeverMadeAnewWhenTheKeychainCannotBeRead) {
  const std::string uuid = TolvexUtil::getDeviceUUID();
  const auto keychain = dataDir() / "keychain.json";
  const auto kept = dataDir() / "keychain.kept";
  std::filesystem::rename(keychain, kept);
  // A directory in the file's place makes reading fail even for a privileged user, whom file
  // permissions would not stop.
  std::filesystem::create_directory(keychain);  // reads fail with EISDIR
  restart();
  const std::string temporary = textOrEmpty(TolvexSDK::getDevice()->mobileID());
  EXPECT_TRUE(std::regex_match(temporary, kUpperCaseUUIDv4)) << temporary;
  EXPECT_NE(temporary, uuid);
  EXPECT_EQ(countMessage("[getDeviceUUID] the device identifier cannot be read; this run uses a temporary one, "
                         "never stored"),
            1);
  EXPECT_FALSE(logHas(temporary)) << "the identifier is never logged";
  // An item that cannot be read answers with the same empty text as a missing one; only the log
  // line tells them apart.
  EXPECT_EQ(TolvexUtil::getKeychainCache("uuid"), "");
  EXPECT_TRUE(logHas("[getKeychainCache] key : uuid cannot be read"));

  // The directory has to go first, as a file cannot be renamed onto it. This removal works only on
  // an empty directory.
  std::filesystem::remove(keychain);
  std::filesystem::rename(kept, keychain);
  restart();
  EXPECT_EQ(TolvexSDK::getDevice()->mobileID(), uuid);
}

TEST_F(CacheTest, DeviceIdIsNewOnlyWhenTheItemIsGone) {
  std::set<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    TolvexUtil::clearKeychainCache("uuid");
    const std::string uuid = TolvexUtil::getDeviceUUID();
    EXPECT_TRUE(std::regex_match(uuid, kUpperCaseUUIDv4)) << uuid;
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 5U);
  // An identifier stored as empty text counts as none, so a sixth one is made that matches none of
  // the five.
  TolvexUtil::updateKeychainCache("uuid", std::string(""));
  EXPECT_EQ(seen.count(TolvexUtil::getDeviceUUID()), 0U);
}

TEST_F(CacheTest, KeychainReadsAndWrites) {
  EXPECT_EQ(TolvexUtil::getKeychainCache(""), "");
  EXPECT_EQ(TolvexUtil::getKeychainCache("missing"), "");

  EXPECT_EQ(TolvexUtil::updateKeychainCache("token", std::string("v1")), "v1");
  EXPECT_EQ(TolvexUtil::getKeychainCache("token"), "v1");
  EXPECT_EQ(logMessages().back(), "[getKeychainCache] key : token, value : v1");
  EXPECT_EQ(TolvexUtil::updateKeychainCache("token", std::string("v2")), "v2");
  EXPECT_EQ(TolvexUtil::getKeychainCache("token"), "v2");

  // "clear" counts as no value.
  EXPECT_EQ(TolvexUtil::updateKeychainCache("token", std::string("clear")), "clear");
  // The update answered with the text it was given, but reading does not return it. A caller must
  // not take the update's answer for what a later read will give.
  EXPECT_EQ(TolvexUtil::getKeychainCache("token"), "");

  EXPECT_EQ(TolvexUtil::updateKeychainCache("token", std::string("")), "");
  EXPECT_EQ(TolvexUtil::getKeychainCache("token"), "");
  EXPECT_EQ(TolvexUtil::updateKeychainCache("absent", std::nullopt), "");
  EXPECT_EQ(TolvexUtil::getKeychainCache("absent"), "");

  // An empty key writes no log line either, which the unchanged count shows.
  const std::size_t lines = logMessages().size();
  EXPECT_EQ(TolvexUtil::updateKeychainCache("", std::string("v")), "");
  EXPECT_EQ(TolvexUtil::getKeychainCache(""), "");
  EXPECT_EQ(logMessages().size(), lines);
}

TEST_F(CacheTest, KeychainItemsSurviveARestartUntilCleared) {
  TolvexUtil::updateKeychainCache("a", std::string("1"));
  TolvexUtil::updateKeychainCache("b", std::string("2"));
  TolvexUtil::clearKeychainCache("a");
  // Clearing the empty key must leave the other items alone; "b" is still there after the restart.
  TolvexUtil::clearKeychainCache("");
  EXPECT_EQ(TolvexUtil::getKeychainCache("a"), "");
  restart();
  EXPECT_EQ(TolvexUtil::getKeychainCache("a"), "");
  EXPECT_EQ(TolvexUtil::getKeychainCache("b"), "2");
  EXPECT_EQ(TolvexUtil::updateKeychainCache("a", std::string("3")), "3");
  EXPECT_EQ(TolvexUtil::getKeychainCache("a"), "3");
}

TEST_F(CacheTest, FirstInstalledMarkerAnswersNoWhenWritten) {
  // The answer is false even on the call that writes the marker, so false does not mean that the
  // marker was there before.
  EXPECT_FALSE(TolvexUtil::updateFirstInstalled(std::nullopt));
  EXPECT_EQ(TolvexUtil::getKeychainCache(settings().appId), "installed");
  EXPECT_FALSE(TolvexUtil::updateFirstInstalled(std::string("ignored")));
}

}  // namespace
}  // namespace tolvex::test
