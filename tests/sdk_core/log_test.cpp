/*
 * Checks the SDK's log buffer, its placeholder formatter and the helpers that mask secrets in
 * plain text, JSON and URLs. The buffer tests push lines through the static TolvexLog calls, then
 * compare what the singleton's line list, its joined text, the headless console and a delegate
 * each received. The list and the delegate get the time stamp, while the console gets the bare
 * message. All tests share the one TolvexLog object, so they count on starting with an empty
 * buffer. The formatter and masking tests call free functions and only compare the text that comes
 * back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>

#include "core_test.h"
#include "util/TolvexLogValue.h"
#include "util/TolvexMask.h"

namespace tolvex::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// 2026-03-02 09:30:00 UTC
constexpr double kMonday0930 = 1772443800.0;

// Rebuilds the log text from the line list, ending every line with a break. The tests use it as a
// second way to reach the answer, to catch logText() drifting from logs(). An empty list gives an
// empty string.
std::string joined(const std::deque<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

using LogTest = CoreTest;

TEST_F(LogTest, LineIsTheLocalTimeStampAndTheMessage) {
  TolvexSDK::setServiceMode(kServiceModeBeta);
  // The offset is nine hours, so 09:30 UTC has to be stamped 18:30 on the same day.
  host().wallClock().offsetSeconds = 9 * 3600;
  host().wallClock().setUnixTime(kMonday0930 + 0.123);
  TolvexLog::pushLog("[login] type : %d", 1000);

  const TolvexLog& log = TolvexLog::sharedManager();
  ASSERT_THAT(log.logs(), ElementsAre("[2026-03-02 18:30:00.123] [login] type : 1000"));
  EXPECT_EQ(log.logText(), "[2026-03-02 18:30:00.123] [login] type : 1000\n");
  EXPECT_THAT(host().consoleLines(), ElementsAre("[login] type : 1000"));
  EXPECT_TRUE(std::regex_match(log.logs()[0], std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] .*)")));

  // The loop's virtual clock also moves the wall clock: 0.123 s plus 1.5 s gives the 01.623
  // expected below.
  host().loop().advance(1.5);
  TolvexLog::pushLog("next");
  EXPECT_EQ(log.logs()[1], "[2026-03-02 18:30:01.623] next");
}

// Each case pairs a zone offset with a moment. Ten hours behind UTC, 09:30 falls on the evening
// before, so the date must change along with the hour.
TEST_F(LogTest, StampFollowsTheTimeZoneAndNeverShowsALaterTime) {
  struct Case {
    int offsetSeconds;
    double unixTime;
    const char* stamp;
  };
  // Doubles of this size are about 0.24 microseconds apart, so a fraction such as .001 may be held
  // slightly too low. The stamp must still read .001, yet rounding to the nearest millisecond
  // would turn 29.9996 into 30.000, so neither plain truncation nor plain rounding is enough.
  for (const Case& c : {Case{0, kMonday0930, "2026-03-02 09:30:00.000"},
                        Case{-10 * 3600, kMonday0930, "2026-03-01 23:30:00.000"},
                        Case{5 * 3600 + 1800, kMonday0930 + 0.001, "2026-03-02 15:00:00.001"},
                        // 0.4 ms before the next second is still this second.
                        Case{0, kMonday0930 + 29.9996, "2026-03-02 09:30:29.999"}}) {
    SCOPED_TRACE(c.stamp);
    // Without the reset the lines of earlier cases would stay, and both the size check and
    // logs()[0] would see the wrong line.
    TolvexLog::sharedManager().resetForTesting();
    host().wallClock().offsetSeconds = c.offsetSeconds;
    host().wallClock().setUnixTime(c.unixTime);
    TolvexLog::pushLog("tick");
    ASSERT_EQ(TolvexLog::sharedManager().logs().size(), 1U);
    EXPECT_EQ(TolvexLog::sharedManager().logs()[0], fmt::format("[{}] tick", c.stamp));
  }
}

// Fills the buffer with one line first, then tries every way of changing it in real mode. An empty
// buffer would prove little, since pop and clear have no effect on it anyway.
TEST_F(LogTest, RealModeLogsNothingAndLeavesTheBufferAlone) {
  TolvexLog& log = TolvexLog::sharedManager();
  const auto observer = std::make_shared<TolvexLogDelegate>();
  int pushed = 0;
  int cleared = 0;
  observer->didPushedLog = [&pushed](const std::string&) { ++pushed; };
  observer->didClearedLog = [&cleared] { ++cleared; };
  log.setDelegate(observer);
  TolvexLog::pushLog("kept");
  const std::string before = log.logText();
  // Pushing "kept" already told the observer once, so the count starts again here and covers real
  // mode only.
  pushed = 0;

  TolvexSDK::setServiceMode(kServiceModeReal);
  TolvexLog::pushLog("[login] type : %d", 1000);
  TolvexLog::pushLogText("plain");
  log.addLogData("[2026-03-02 09:30:00.000] direct");
  log.popLogData();
  TolvexLog::clearLogs();

  EXPECT_EQ(log.logText(), before);
  EXPECT_EQ(log.logs().size(), 1U);
  EXPECT_THAT(host().consoleLines(), ElementsAre("kept"));
  EXPECT_EQ(pushed, 0);
  EXPECT_EQ(cleared, 0);
}

// Dropping old lines has to keep two things in step, the list and the joined text. The first half
// checks the exact limit, the second checks that the two still match after many drops.
TEST_F(LogTest, BufferKeepsTheNewestTenThousandLines) {
  TolvexLog& log = TolvexLog::sharedManager();
  for (int i = 0; i <= 10000; ++i) TolvexLog::pushLog("line %d", i);
  ASSERT_EQ(log.logs().size(), TolvexLog::kMaxLines);
  EXPECT_THAT(log.logs().front(), ::testing::EndsWith("] line 1"));
  EXPECT_THAT(log.logs().back(), ::testing::EndsWith("] line 10000"));
  // With a start position of 0, rfind can match only at the very beginning, so this is a cheap
  // "starts with" test on a large text.
  EXPECT_EQ(log.logText().rfind(log.logs().front() + "\n", 0), 0U);
  // The headless console mirrors the lines and keeps as many.
  ASSERT_EQ(host().consoleLines().size(), TolvexLog::kMaxLines);
  EXPECT_EQ(host().consoleLines().front(), "line 1");
  EXPECT_EQ(host().consoleLines().back(), "line 10000");
  EXPECT_EQ(log.logText(), joined(log.logs()));

  // Lines of other lengths, across many drops: the text still matches the list.
  for (int i = 0; i < 25000; ++i) TolvexLog::pushLog("%@ %d", std::string(static_cast<std::size_t>(i % 97), 'x'), i);
  // The last 10000 of these 25000 lines are numbers 15000 to 24999, so none of the first batch is
  // left and the oldest ends in 15000.
  ASSERT_EQ(log.logs().size(), TolvexLog::kMaxLines);
  EXPECT_THAT(log.logs().front(), ::testing::EndsWith(" 15000"));
  EXPECT_EQ(log.logText(), joined(log.logs()));
  EXPECT_EQ(log.logTextView(), log.logText());
}

TEST_F(LogTest, PopDropsTheOldestLineOnly) {
  TolvexLog& log = TolvexLog::sharedManager();
  log.popLogData();  // empty: nothing to drop
  TolvexLog::pushLog("first");
  // A message may hold a line break and still be one entry. Popping must remove the whole entry
  // from the text; cutting at the first break would leave "with a break" behind after the second
  // pop.
  TolvexLog::pushLog("second\nwith a break");
  log.popLogData();
  EXPECT_THAT(logMessages(), ElementsAre("second\nwith a break"));
  EXPECT_EQ(log.logText(), joined(log.logs()));
  log.popLogData();
  EXPECT_THAT(log.logs(), IsEmpty());
  EXPECT_EQ(log.logText(), "");
}

TEST_F(LogTest, ClearTellsTheDelegateOnlyWhenThereIsSomethingToClear) {
  TolvexLog& log = TolvexLog::sharedManager();
  const auto observer = std::make_shared<TolvexLogDelegate>();
  std::vector<std::size_t> linesWhenTold;
  // Records how many lines the buffer holds at the moment of the call, which shows both that the
  // delegate was told and that it was told in time to read the lines.
  observer->didClearedLog = [&] { linesWhenTold.push_back(log.logs().size()); };
  log.setDelegate(observer);

  TolvexLog::clearLogs();
  EXPECT_THAT(linesWhenTold, IsEmpty());

  TolvexLog::pushLog("one");
  TolvexLog::pushLog("two");
  TolvexLog::clearLogs();
  EXPECT_THAT(linesWhenTold, ElementsAre(2U));  // told before the buffer empties
  EXPECT_THAT(log.logs(), IsEmpty());
  EXPECT_EQ(log.logText(), "");

  // The buffer is already empty, so a repeated clear must stay silent and the record keeps its
  // single entry.
  TolvexLog::clearLogs();
  EXPECT_THAT(linesWhenTold, ElementsAre(2U));

  TolvexLog::pushLog("three");
  EXPECT_THAT(logMessages(), ElementsAre("three"));
  EXPECT_EQ(log.logText(), joined(log.logs()));
}

TEST_F(LogTest, DelegateIsToldOfEachLineBeforeItIsAdded) {
  TolvexLog& log = TolvexLog::sharedManager();
  const auto observer = std::make_shared<TolvexLogDelegate>();
  std::vector<std::pair<std::string, std::size_t>> told;
  // Stores the line with the buffer size at the time of the call. A size of 0 for the first line
  // proves the call comes before the line is added, so a delegate must take the text from its
  // argument, not from logs().
  observer->didPushedLog = [&](const std::string& line) { told.emplace_back(line, log.logs().size()); };
  log.setDelegate(observer);
  TolvexLog::pushLog("hello %@", "there");
  ASSERT_EQ(told.size(), 1U);
  EXPECT_EQ(told[0].first, log.logs()[0]);
  EXPECT_EQ(told[0].second, 0U);
}

TEST_F(LogTest, DelegateIsHeldWeakly) {
  TolvexLog& log = TolvexLog::sharedManager();
  // The counter is shared with the callbacks by value, so it can still be read after the observer
  // that owns them is gone.
  const auto calls = std::make_shared<int>(0);
  auto observer = std::make_shared<TolvexLogDelegate>();
  observer->didPushedLog = [calls](const std::string&) { ++*calls; };
  observer->didClearedLog = [calls] { ++*calls; };
  log.setDelegate(observer);
  const std::weak_ptr<TolvexLogDelegate> watcher = observer;
  // This drops the test's only strong reference. If the log held one too, the watcher would not
  // expire and the calls below would raise the count.
  observer.reset();
  EXPECT_TRUE(watcher.expired());
  EXPECT_EQ(log.delegate(), nullptr);
  TolvexLog::pushLog("after");
  TolvexLog::clearLogs();
  EXPECT_EQ(*calls, 0);
}

// pushLogText takes text that is already complete. Running it through the formatter would turn %%
// into % and fill %d with 0.
TEST_F(LogTest, FinishedTextKeepsItsPlaceholders) {
  TolvexLog::pushLogText("rate 100%d %@ %%");
  EXPECT_THAT(logMessages(), ElementsAre("rate 100%d %@ %%"));
  EXPECT_THAT(host().consoleLines(), ElementsAre("rate 100%d %@ %%"));
}

// Wraps each argument in a LogValue and passes them on as one list, so a test can write its values
// like printf arguments. With no values the list is empty, which the missing-value cases rely on.
template <typename... Values>
std::string formatted(std::string_view text, const Values&... values) {
  return formatLogMessage(text, {LogValue(values)...});
}

TEST_F(LogTest, FormatFillsPlaceholdersInOrder) {
  EXPECT_EQ(formatted("[a] %@ : %d", std::string("key"), 7), "[a] key : 7");
  EXPECT_EQ(formatted("%s|%@", "c-text", std::string_view("view")), "c-text|view");
  EXPECT_EQ(formatted("%ld %lld %u %i", 1L, 2LL, 3U, -4), "1 2 3 -4");
  EXPECT_EQ(formatted("100%% done"), "100% done");
  EXPECT_EQ(formatted("%d%%", 50), "50%");
  // A placeholder with no value left is still filled: %@ reads "(null)" and %d reads 0. A value of
  // the wrong kind for %d, such as text, also gives 0.
  EXPECT_EQ(formatted("%@ and %@", "one"), "one and (null)");
  EXPECT_EQ(formatted("%d left", std::string("x")), "0 left");
  EXPECT_EQ(formatted("count %d"), "count 0");
  EXPECT_EQ(formatted("%@", OptString()), "(null)");
  EXPECT_EQ(formatted("%@", static_cast<const char*>(nullptr)), "(null)");
  EXPECT_EQ(formatted("%@ %d", true, false), "1 0");
  EXPECT_EQ(formatted("%@", JSON{{"a", 1}, {"b", "two"}}), R"({"a":1,"b":"two"})");
  // Conversions the formatter does not know stay as written, and a value with no placeholder to
  // fill is dropped. A lone % at the end stays as well.
  EXPECT_EQ(formatted("%x %q stays", 5), "%x %q stays");
  EXPECT_EQ(formatted("trailing %"), "trailing %");
  EXPECT_EQ(formatted("%@ %@", "only"), "only (null)");
  // %d cuts the fraction off rather than rounding, so 3.9 becomes 3, while %@ keeps 2.5 whole.
  EXPECT_EQ(formatted("%d %@", 3.9, 2.5), "3 2.5");
}

// The mask has a fixed length of eight stars, so it does not give away how long the secret was.
// Empty text stays empty, which lets a reader of the log tell "not set" from "hidden".
TEST_F(LogTest, MaskHidesSecretsAndNothingElse) {
  EXPECT_EQ(maskSecret(""), "");
  EXPECT_EQ(maskSecret("abc"), "********");
  EXPECT_EQ(maskSecret("a much longer secret value"), std::string(kSecretMask));
}

TEST_F(LogTest, MaskJSONTextMasksNamedMembersAtAnyDepth) {
  const JSON body = {{"pUserKey", "user-1"},
                     {"pLinkToken", "link-secret"},
                     {"nested", {{"pPushKey", "push-secret"}, {"pOS_Ver", "12"}}},
                     {"list", JSON::array({{{"pReceipt", "receipt-secret"}}, {{"pReceipt", 12345}}})},
                     {"emptyKey", {{"pPushKey", ""}}}};
  // The body is valid JSON here, so the result must parse again. A masked number becomes text:
  // 12345 in the list turns into "********".
  const std::string masked = maskJSONText(body.dump(), kSecretParameters);
  for (const char* secret : {"link-secret", "push-secret", "receipt-secret", "12345"}) {
    EXPECT_THAT(masked, Not(HasSubstr(secret)));
  }
  const auto parsed = parseJSON(masked);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ((*parsed)["pUserKey"], "user-1");
  EXPECT_EQ((*parsed)["pLinkToken"], "********");
  EXPECT_EQ((*parsed)["nested"]["pPushKey"], "********");
  EXPECT_EQ((*parsed)["nested"]["pOS_Ver"], "12");
  EXPECT_EQ((*parsed)["list"][0]["pReceipt"], "********");
  EXPECT_EQ((*parsed)["list"][1]["pReceipt"], "********");
  EXPECT_EQ((*parsed)["emptyKey"]["pPushKey"], "");
}

TEST_F(LogTest, MaskJSONTextMasksMembersOfTextThatIsNotJSON) {
  const std::string text = R"(body cut: {"pUserKey":"u-1", "pLinkToken" : "li\"nk-secret", "pPushKey":"push-secret",)";
  const std::string masked = maskJSONText(text, kSecretParameters);
  EXPECT_THAT(masked, Not(HasSubstr("nk-secret")));
  EXPECT_THAT(masked, Not(HasSubstr("push-secret")));
  // Only the value is replaced; the spaces around the colon stay as they were.
  EXPECT_THAT(masked, HasSubstr(R"("pLinkToken" : "********")"));
  EXPECT_THAT(masked, HasSubstr(R"("pPushKey":"********")"));
  EXPECT_THAT(masked, HasSubstr(R"("pUserKey":"u-1")"));
  EXPECT_EQ(maskJSONText("no members here", kSecretParameters), "no members here");
}

// Text that cannot be parsed is masked in place, so everything outside the value must come back
// unchanged. A cut-off value gets the mask without a closing quote, and a bare number gets a
// quoted mask. Null, an object and a list stay as written. A listed name counts only when a colon
// follows it, so "pLinkToken" as the value of "other" is left alone.
TEST_F(LogTest, MaskOfTextThatIsNotJSONHandlesEveryShapeOfMember) {
  struct Case {
    const char* text;
    const char* expected;
  };
  for (const Case& c : {
           Case{R"("pLinkToken":"a" "pLinkToken": "b")", R"("pLinkToken":"********" "pLinkToken": "********")"},
           Case{R"("pLinkToken":"")", R"("pLinkToken":"")"},  // nothing to hide
           Case{R"({"pLinkToken": "cut sho)", R"({"pLinkToken": "********)"},
           Case{R"("pLinkToken": 12, "x": true)", R"("pLinkToken": "********", "x": true)"},
           Case{R"({"pLinkToken": null, "pPushKey": {"pReceipt": [1]}})", R"({"pLinkToken": null, "pPushKey": {"pReceipt": [1]}})"},
           Case{R"("pLinkToken")", R"("pLinkToken")"},
           Case{R"("pLinkToken":)", R"("pLinkToken":)"},
           Case{R"(x"pLinkToken":"end\)", R"(x"pLinkToken":"********)"},
           Case{R"("other":"pLinkToken", "x":1)", R"("other":"pLinkToken", "x":1)"},
       }) {
    EXPECT_EQ(maskJSONText(c.text, kSecretParameters), c.expected) << c.text;
  }
}

TEST_F(LogTest, MaskOfALargeTextThatIsNotJSONFinishes) {
  // A pattern matcher that recursed per character overflowed the stack here.
  std::string text = R"(not json {"pLinkToken": ")";
  text.append(4 * 1024 * 1024, 'x');
  text.append(R"(", "pPushKey": "push-secret" )");
  // Each of these million quotes could open a member name. Reading the rest of the text again from
  // every one would take around 2^39 steps, so the scan has to move forward only.
  text.append(1024 * 1024, '"');
  const std::string masked = maskJSONText(text, kSecretParameters);
  EXPECT_THAT(masked, StartsWith(R"(not json {"pLinkToken": "********", "pPushKey": "********" )"));
  EXPECT_EQ(masked.find("xxx"), std::string::npos);
}

TEST_F(LogTest, MissingFormatLogsNothing) {
  TolvexLog::pushLog(static_cast<const char*>(nullptr));
  // Values without a format have nothing to be placed in, so they are dropped too and no blank
  // line is logged.
  TolvexLog::pushLog(static_cast<const char*>(nullptr), std::string("value"), 3);
  EXPECT_THAT(logMessages(), IsEmpty());
  EXPECT_THAT(host().consoleLines(), IsEmpty());
}

// The name must match in full, from a separator up to the equals sign, so my_access_token and
// access_tokenx are not touched. The value ends at the next & or #, or at the end of the text, and
// every occurrence is masked. An empty value stays empty.
TEST_F(LogTest, MaskQueryParameterMasksTheNamedValueWherever) {
  struct Case {
    const char* url;
    const char* expected;
  };
  for (const Case& c : {
           Case{"app://cb?access_token=abc", "app://cb?access_token=********"},
           Case{"app://cb?a=1&access_token=abc&b=2", "app://cb?a=1&access_token=********&b=2"},
           Case{"app://cb?a=1&access_token=abc#frag", "app://cb?a=1&access_token=********#frag"},
           Case{"app://cb?access_token=abc&access_token=def", "app://cb?access_token=********&access_token=********"},
           // Implicit-grant redirects carry the token in the fragment.
           Case{"app://authorize/#state=s&access_token=abc&expires_in=60",
                "app://authorize/#state=s&access_token=********&expires_in=60"},
           Case{"app://cb?x=1#access_token=abc", "app://cb?x=1#access_token=********"},
           Case{"app://cb?my_access_token=abc&access_tokenx=def", "app://cb?my_access_token=abc&access_tokenx=def"},
           Case{"app://cb?access_token=", "app://cb?access_token="},
           Case{"app://cb?access_token", "app://cb?access_token"},
           Case{"app://cb", "app://cb"},
           Case{"app://cb?", "app://cb?"},
       }) {
    EXPECT_EQ(maskQueryParameter(c.url, "access_token"), c.expected) << c.url;
  }
}

TEST_F(LogTest, MaskMembersCopiesAndLeavesTheOriginal) {
  const JSON user = {{"id", "u"}, {"accessToken", "at"}, {"inner", {{"gameToken", "gt"}, {"list", {{{"pushToken", "pt"}}}}}}};
  const JSON masked = maskMembers(user, kSecretUserMembers);
  EXPECT_EQ(masked["id"], "u");
  EXPECT_EQ(masked["accessToken"], "********");
  EXPECT_EQ(masked["inner"]["gameToken"], "********");
  EXPECT_EQ(masked["inner"]["list"][0]["pushToken"], "********");
  EXPECT_EQ(user["accessToken"], "at");
  // A plain string equal to a listed name is a value, not a member, so it comes back unchanged.
  EXPECT_EQ(maskMembers(JSON("accessToken"), kSecretUserMembers), JSON("accessToken"));
}

}  // namespace
}  // namespace tolvex::test
