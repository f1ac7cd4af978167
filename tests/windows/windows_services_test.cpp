// What the Windows host reads from the system and hands to it: device facts,
// the clock and its time zone, the locale's dates, mail as a mailto:
// address, the browser for web addresses only, notifications kept and logged.
#include <windows.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pattern_matcher.h"
#include "scratch_files.h"
#include "tolvex/common/url_encoding.h"
#include "tolvex/platform/path_text.h"
#include "tolvex/windows/handle_run_loop.h"
#include "tolvex/windows/locale_dates.h"
#include "tolvex/windows/logged_notifications.h"
#include "tolvex/windows/mailto_composer.h"
#include "tolvex/windows/shell_url_opener.h"
#include "tolvex/windows/windows_device_facts.h"
#include "tolvex/windows/windows_wall_clock.h"

namespace tolvex::windows_host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tolvex::testing::MatchesPattern;
using ::testing::StartsWith;

TEST(WindowsDeviceFacts, TheSystemsVersionMachineLanguagesAndRegion) {
  const WindowsDeviceFacts facts;
  EXPECT_THAT(facts.systemVersion(), MatchesPattern("[0-9]+\\.[0-9]+\\.[0-9]+"));
  // Holds only where the tests run as x86-64.
  EXPECT_EQ(facts.machine(), "x86_64");
  const auto languages = facts.preferredLanguages();
  ASSERT_FALSE(languages.empty());
  EXPECT_THAT(languages.front(), MatchesPattern("[a-z]+(-[A-Za-z0-9]+)*"));
  // The region may be missing, and that passes; when there is one, it must be two capital letters.
  if (const auto region = facts.regionCode()) {
    EXPECT_THAT(*region, MatchesPattern("[A-Z][A-Z]"));
  }
  const auto interfaces = facts.interfaces();
  ASSERT_TRUE(interfaces.has_value());
  for (const auto& adapter : *interfaces) {
    EXPECT_NE(adapter.ipv4, "127.0.0.1") << "loopback adapters are left out";
    EXPECT_THAT(adapter.ipv4, MatchesPattern("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"));
  }
  EXPECT_TRUE(facts.isCurrentSystem());
}

TEST(WindowsWallClock, TheCalendarTimeAndTheZonesOffsetAsTheCLibrarySeesThem) {
  const WindowsWallClock clock;
  const double now = clock.unixTime();
  EXPECT_NEAR(now, static_cast<double>(std::time(nullptr)), 2.0);
  // A clock cut to whole seconds would pass the check above, which allows two seconds either way;
  // this one catches it.
  EXPECT_NE(now, std::floor(now)) << "the clock has a fraction of a second";
  const std::time_t whole = static_cast<std::time_t>(now);
  std::tm local{};
  std::tm utc{};
  localtime_s(&local, &whole);
  gmtime_s(&utc, &whole);
  // mktime reads both values as local time, so both need the same daylight flag or the difference
  // would be off by the daylight shift. In a zone two hours ahead of UTC, 14:00 local and 12:00
  // UTC then differ by 7200 seconds, the offset expected.
  utc.tm_isdst = local.tm_isdst;
  EXPECT_EQ(clock.utcOffsetSeconds(now), static_cast<int>(std::difftime(std::mktime(&local), std::mktime(&utc))));
}

TEST(WindowsLocaleDates, TheMediumStyleOfTheLocaleOrEnglish) {
  const platform::CalendarDay day{2026, 3, 3};
  EXPECT_EQ(localeMediumDate(day, "en-US"), "Mar 3, 2026");
  // Day first, with the system's own name of the month; year first.
  const std::string german = localeMediumDate(day, "de-DE");
  // The month may be written in full or shortened, with or without a dot, so only its first letter
  // is fixed. The next check rules out the English short name put in German order.
  EXPECT_THAT(german, MatchesPattern("3 M\\S+ 2026"));
  EXPECT_NE(german, "3 Mar 2026");
  EXPECT_THAT(localeMediumDate(day, "ja-JP"), StartsWith("2026"));
  // A well-formed but unknown tag, an empty one and plain words all fall back to the English form
  // rather than to an empty date.
  for (const char* unknown : {"xx-YY", "", "not a tag"}) EXPECT_EQ(localeMediumDate(day, unknown), "Mar 3, 2026") << unknown;
}

TEST(WindowsMailto, TheDraftBecomesOneEncodedAddressAndItsFilesAreNamedInTheBody) {
  HandleRunLoop loop;
  MailtoComposer composer(loop);
  platform::MailDraft draft;
  draft.subject = "[TolvexSDK] Log file";
  // The second address holds an ampersand, which would split the address's query if left as it is.
  // It must come out as %26, while the comma between the two recipients stays plain.
  draft.recipients = {"support@example.test", "a&b@example.test"};
  draft.body = "line one\nline two";
  draft.attachments.push_back({{'l', 'o', 'g'}, "text/plain", "log.txt"});
  const auto address = composer.mailtoAddress(draft);
  ASSERT_TRUE(address.has_value());
  EXPECT_THAT(*address, StartsWith("mailto:support%40example.test,a%26b%40example.test?subject=%5BTolvexSDK%5D%20Log%20file&body="));
  // The body's single newline becomes a CR LF pair, %0D%0A, and two more pairs set the
  // attachment's line apart from the text.
  EXPECT_THAT(*address, HasSubstr("line%20one%0D%0Aline%20two%0D%0A%0D%0AAttach%20this%20file%3A%20"));
  const std::string marker = "Attach%20this%20file%3A%20";
  // The attachment's path is the last thing in the address, so everything after the marker belongs
  // to it.
  const auto attached = address->substr(address->find(marker) + marker.size());
  // The decoder expects name=value pairs, so the encoded path is given a name to be looked up by.
  const auto decoded = common::decodeQuery("file=" + attached);
  ASSERT_TRUE(decoded.has_value());
  const auto file = platform::pathFromText(decoded->at("file"));
  EXPECT_EQ(file.filename(), "log.txt");
  // Composing the address has already written the attachment's bytes to a real file, since a
  // mailto address can only name it.
  EXPECT_EQ(tolvex::testing::readFile(file), "log");
}

TEST(WindowsShellUrlOpener, OnlyWebAddressesReachTheShell) {
  std::vector<std::string> warnings;
  ShellUrlOpener opener([&](const std::string& line) { warnings.push_back(line); });
  // Besides other schemes and bare paths, the list has a web address with no host and one with a
  // space in its host. All are refused, so running the test opens nothing on the desktop.
  for (const char* refused : {"file:///C:/Windows/System32/calc.exe", "C:\\Windows\\notepad.exe", "calc",
                              "javascript:alert(1)", "mailto:someone@example.test", "http://", "https://exa mple.test/"}) {
    EXPECT_FALSE(opener.openURL(refused)) << refused;
  }
  // One warning for each refused address, in order, so the first belongs to the file address
  // checked below.
  ASSERT_EQ(warnings.size(), 7U);
  EXPECT_THAT(warnings[0], HasSubstr("which is no web address"));
  EXPECT_THAT(warnings[0], ::testing::Not(HasSubstr("calc.exe"))) << "the path stays out of the log";
}

TEST(WindowsLoggedNotifications, EachIsKeptAndLoggedAndNeverOpens) {
  std::vector<std::string> logged;
  LoggedNotifications notifications([&](const std::string& line) { logged.push_back(line); });
  bool opened = false;
  // The callback stands for the user opening the notification; it must stay uncalled, as this kind
  // is only recorded and logged.
  notifications.show({"org.tolvex.game", "Your energy is full", std::string()}, [&] { opened = true; });
  ASSERT_EQ(notifications.shown().size(), 1U);
  EXPECT_EQ(notifications.shown().front().body, "Your energy is full");
  EXPECT_THAT(logged, ElementsAre(HasSubstr("org.tolvex.game: Your energy is full")));
  EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace tolvex::windows_host
