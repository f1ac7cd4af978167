/*
 * Checks what the SDK reports about the device, the network and the time by changing the host's
 * facts and clock and reading the results back. The device record is a snapshot, so a test has to
 * change the facts first, then call resetSdk, and only then ask getDevice. The TolvexUtil calls
 * for the version, the address and the time look at the host when called and need no reset. Dates
 * are built from a fixed UTC instant plus an offset in seconds, chosen so that the local day and
 * the GMT day can differ. The locale tests make their own locales and are left out on Windows.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>

#ifndef _WIN32
#include "child_process.h"
#endif
#include "core_test.h"
#include "util/TolvexUtil.h"

namespace tolvex::test {
namespace {

using ::testing::ElementsAre;
using Kind = platform::NetworkInterface::Kind;
using Interfaces = std::vector<platform::NetworkInterface>;

// 2026-03-02 09:30:00 UTC
constexpr double kMonday0930 = 1772443800.0;
// 2026-03-03 00:00:00 UTC
constexpr double kTuesdayMidnightUTC = 1772496000.0;

using DeviceTest = CoreTest;

TEST_F(DeviceTest, RecordTakesLocaleLanguageAndCountryFromTheUserSettings) {
  struct Case {
    std::vector<std::string> languages;
    std::optional<std::string> region;
    OptString locale;
    OptString language;
    OptString country;
  };
  // The locale is the whole first language in lower case, and later languages do not count. The
  // language is its two-letter start, which "k" is too short to give. The country comes from the
  // region setting and not from the tag: "en" without a region has none, while "k" with KR still
  // gives "kr".
  for (const Case& c : {Case{{"ko-KR", "en-US"}, "KR", "ko-kr", "ko", "kr"},
                        Case{{"zh-Hans-CN"}, "CN", "zh-hans-cn", "zh", "cn"},
                        Case{{"en"}, std::nullopt, "en", "en", std::nullopt},
                        Case{{"k"}, "KR", "k", std::nullopt, "kr"}}) {
    SCOPED_TRACE(c.languages.front());
    host().deviceFacts().languages = c.languages;
    host().deviceFacts().region = c.region;
    resetSdk();
    const auto device = TolvexSDK::getDevice();
    EXPECT_EQ(device->locale(), c.locale);
    EXPECT_EQ(device->language(), c.language);
    EXPECT_EQ(device->country(), c.country);
    // Unlike the record, this call keeps the tag's own case, such as "ko-KR".
    EXPECT_EQ(TolvexUtil::getCurrentLocale(), c.languages.front());
  }
}

TEST_F(DeviceTest, RecordFixedFields) {
  host().deviceFacts().version = "12.4";
  host().deviceFacts().model = "aarch64";
  resetSdk();
  const auto device = TolvexSDK::getDevice();
  EXPECT_EQ(device->osVersion(), "12.4");
  EXPECT_EQ(device->mobileModel(), "aarch64");
  EXPECT_EQ(device->mobileID(), TolvexUtil::getDeviceUUID());
  EXPECT_EQ(device->externalIpAddress(), "0.0.0.0");
  EXPECT_EQ(device->deviceToken(), "");
  // A snapshot: later changes on the device are not reflected.
  host().deviceFacts().version = "13";
  EXPECT_EQ(TolvexSDK::getDevice()->osVersion(), "12.4");
  EXPECT_EQ(TolvexUtil::getOSVersion(), "13");
}

TEST_F(DeviceTest, CarrierNameOrWifi) {
  struct Case {
    const char* name;
    std::optional<platform::SubscriberCarrier> carrier;
    OptString expected;
  };
  // No carrier at all reads as "wifi", but a carrier without a name gives no value. The two must
  // not be merged into one check.
  for (const Case& c : {Case{"no carrier", std::nullopt, "wifi"},
                        Case{"named carrier", platform::SubscriberCarrier{"Tolvex Mobile"}, "Tolvex Mobile"},
                        Case{"carrier without a name", platform::SubscriberCarrier{std::nullopt}, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    host().deviceFacts().carrier = c.carrier;
    resetSdk();
    EXPECT_EQ(TolvexSDK::getDevice()->carrierName(), c.expected);
  }
}

TEST_F(DeviceTest, LocalAddressPrefersWifiThenWiredThenCellular) {
  const platform::NetworkInterface wifi{"wlan0", Kind::wifi, "192.168.0.7"};
  const platform::NetworkInterface wired{"eth0", Kind::other, "10.0.2.15"};
  const platform::NetworkInterface cellular{"wwan0", Kind::cellular, "100.64.3.9"};
  struct Case {
    const char* name;
    std::optional<Interfaces> interfaces;
    const char* expected;
  };
  // The order of the list does not decide between kinds: cellular comes first in it and wifi still
  // wins. Within one interface the later address wins. An empty list and an unreadable one both
  // give 0.0.0.0.
  for (const Case& c : {
           Case{"all three", Interfaces{cellular, wired, wifi}, "192.168.0.7"},
           Case{"wired and cellular", Interfaces{cellular, wired}, "10.0.2.15"},
           Case{"cellular only", Interfaces{cellular}, "100.64.3.9"},
           Case{"wifi only", Interfaces{wifi}, "192.168.0.7"},
           Case{"later address of the same interface", Interfaces{wifi, {"wlan0", Kind::wifi, "192.168.0.8"}},
                "192.168.0.8"},
           Case{"none", Interfaces{}, "0.0.0.0"},
           Case{"unreadable list", std::nullopt, "0.0.0.0"},
       }) {
    SCOPED_TRACE(c.name);
    host().deviceFacts().networkInterfaces = c.interfaces;
    EXPECT_EQ(TolvexUtil::getLocalIpAddress(), c.expected);
    resetSdk();
    EXPECT_EQ(TolvexSDK::getDevice()->ipaddress(), c.expected);
  }
}

TEST_F(DeviceTest, GmtRegionIsTheOffsetInWholeHoursTowardZero) {
  struct Case {
    int offsetSeconds;
    int hours;
  };
  // Part hours are cut off toward zero: -12600 seconds is -3.5 hours and gives -3, where rounding
  // down would give -4. In the same way 5.5 hours gives 5.
  for (const Case& c : {Case{9 * 3600, 9}, Case{5 * 3600 + 1800, 5}, Case{-(3 * 3600 + 1800), -3}, Case{0, 0},
                        Case{-(9 * 3600 + 1800), -9}, Case{13 * 3600 + 2700, 13}}) {
    host().wallClock().offsetSeconds = c.offsetSeconds;
    EXPECT_EQ(TolvexUtil::getCurrentGMTRegion(), c.hours) << c.offsetSeconds;
  }
}

TEST_F(DeviceTest, DatesFollowTheLocalCalendarAndGmtTimeTheGmtOne) {
  struct Case {
    const char* name;
    int offsetSeconds;
    double unixTime;
    const char* localDate;
    const char* gmtDateTime;
  };
  // In the first case the instant is Tuesday 00:00 UTC less 9 hours plus 30 seconds, so Monday
  // 15:00:30 in GMT; adding the 9 hour offset gives Tuesday 00:00:30 locally. In the second,
  // Tuesday 02:00 GMT less 5 hours is Monday 21:00.
  for (const Case& c : {
           Case{"just after local midnight, GMT still the day before", 9 * 3600, kTuesdayMidnightUTC - 9 * 3600 + 30,
                "2026-03-03", "2026-03-02 15:00:30"},
           Case{"local evening, GMT already the next day", -5 * 3600, kTuesdayMidnightUTC + 2 * 3600, "2026-03-02",
                "2026-03-03 02:00:00"},
           Case{"GMT", 0, kMonday0930, "2026-03-02", "2026-03-02 09:30:00"},
           // Under a millisecond before midnight is still the old day.
           Case{"last instant of the day", 0, kTuesdayMidnightUTC - 0.0004, "2026-03-02", "2026-03-02 23:59:59"},
       }) {
    SCOPED_TRACE(c.name);
    host().wallClock().offsetSeconds = c.offsetSeconds;
    host().wallClock().setUnixTime(c.unixTime);
    EXPECT_EQ(TolvexUtil::getCurrentDate(), c.localDate);
    EXPECT_EQ(TolvexUtil::getCurrnetDateAndTimeGMT(), c.gmtDateTime);
  }
}

#ifndef _WIN32
// Locales of the test's own, made from the system's locale sources into a
// folder that LOCPATH names: the machine needs none of them installed.
class LocalDateTest : public CoreTest {
 protected:
  static void SetUpTestSuite() {
    locales_.emplace("tolvex-locales");
    for (const std::string name : {"fr_FR", "ko_KR"}) {
      // Because the target contains slashes, localedef writes a folder at that path and leaves the
      // system's locale archive alone. The folder's name is the one looked up under LOCPATH.
      const std::string target = (locales_->path() / (name + ".UTF-8")).string();
      const auto made = testing::runProcess({"localedef", "-i", name, "-f", "UTF-8", target}, std::chrono::seconds(60));
      ASSERT_EQ(made.exitCode, 0) << "localedef could not make " << name << ": " << made.err;
    }
    ASSERT_EQ(setenv("LOCPATH", locales_->path().c_str(), 1), 0);
  }
  static void TearDownTestSuite() {
    // The variable goes before the folder does, so that nothing later is pointed at a deleted
    // path.
    unsetenv("LOCPATH");
    locales_.reset();
  }

 private:
  // Being optional lets the folder be made and removed with the suite and not with the program's
  // static objects.
  static inline std::optional<testing::TempDir> locales_;
};

TEST_F(LocalDateTest, LocalDateIsTheMediumStyleOfTheUsersLocale) {
  struct Case {
    const char* language;
    const char* date;
  };
  host().wallClock().offsetSeconds = 9 * 3600;
  host().wallClock().setUnixTime(kTuesdayMidnightUTC - 9 * 3600 + 60);  // local Tuesday 00:01
  // The tags use a hyphen while the locales made above use an underscore, so fr-FR has to find
  // fr_FR. No English locale is made by the suite, yet English is expected for en-US, for an
  // unknown tag and for an empty one.
  for (const Case& c : {Case{"en-US", "Mar 3, 2026"}, Case{"fr-FR", "3 mars 2026"},
                        Case{"ko-KR", "2026년 03월 03일"},
                        // A locale the system lacks reads as English.
                        Case{"xx-YY", "Mar 3, 2026"}, Case{"", "Mar 3, 2026"}}) {
    host().deviceFacts().languages = {c.language};
    EXPECT_EQ(TolvexUtil::getLocalDate(), c.date) << c.language;
  }
}
#endif

TEST_F(DeviceTest, SameLocalDayGivesTheSameDateText) {
  host().wallClock().offsetSeconds = 9 * 3600;
  host().wallClock().setUnixTime(kTuesdayMidnightUTC - 9 * 3600);  // local 00:00:00
  const std::string first = TolvexUtil::getCurrentDate();
  // This stops one millisecond before the next local midnight, at 86399.999 seconds into the day,
  // and the last millisecond then changes the date. Advancing the loop moves the wall clock as
  // well.
  host().loop().advance(24 * 3600 - 0.001);
  EXPECT_EQ(TolvexUtil::getCurrentDate(), first);
  host().loop().advance(0.001);
  EXPECT_NE(TolvexUtil::getCurrentDate(), first);
}

TEST_F(DeviceTest, TimestampIsMillisecondsSinceTheEpoch) {
  // A quarter second is exact in binary, so the fraction reaches the result without rounding:
  // 1772443800250 milliseconds.
  host().wallClock().setUnixTime(kMonday0930 + 0.25);
  EXPECT_DOUBLE_EQ(TolvexUtil::getCurrentTimestamp(), (kMonday0930 + 0.25) * 1000.0);
}

TEST_F(DeviceTest, ConnectionCheckAnswersTheStatusFromVersionNine) {
  struct Case {
    const char* version;
    int status;
    int expected;
  };
  // Below version 9 the answer is -1 whatever the status. "12" shows that versions compare as
  // numbers, since as text it would sort before "9". Statuses other than 0, 1 and 2, here 7 and
  // -5, also give -1.
  for (const Case& c : {Case{"8.4", platform::kReachableViaWiFi, -1}, Case{"8.4", platform::kNotReachable, -1},
                        Case{"9.0", platform::kReachableViaCellular, 2}, Case{"12", platform::kNotReachable, 0},
                        Case{"12", platform::kReachableViaWiFi, 1}, Case{"12", platform::kReachableViaCellular, 2},
                        Case{"12", 7, -1}, Case{"12", -5, -1}}) {
    host().deviceFacts().version = c.version;
    host().setReachabilityStatus(c.status);
    EXPECT_EQ(TolvexUtil::checkConnectionWithUrl("probe.tolvex.test"), c.expected)
        << c.version << " status " << c.status;
  }
  EXPECT_EQ(host().reachabilityState().probedHosts.back(), "probe.tolvex.test");
}

TEST_F(DeviceTest, NetworkStatusProbesTheConfiguredHost) {
  host().setReachabilityStatus(platform::kNotReachable);
  EXPECT_EQ(TolvexUtil::checkNetworkStatus(), 0);
  // The matcher demands exactly one probe, and its host comes from the settings, as this call
  // takes no address.
  EXPECT_THAT(host().reachabilityState().probedHosts, ElementsAre(settings().reachabilityHost));
}

}  // namespace
}  // namespace tolvex::test
