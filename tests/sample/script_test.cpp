// Reading walk-through scripts: sections, steps and their arguments, and
// the line named when one cannot be read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/Script.h"

namespace sample::headless {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One script with a step of many kinds, taken apart field by field. Quotes group words and are
// removed, and blanks between words or before a command do not matter.
TEST(SampleScript, ReadsSectionsStepsAndTheirArguments) {
  const auto parsed = parseScript(R"(# a comment
  tap "Log Viewer"

section  "first one"
wait message didFailedLogin "-1002" 4.5
wait message didFinishedLogin
signin google success {"userID": "7", "accessToken": "secret token"}
call LoginForLink 1 true
alert "Google Plus(*"
section second
wait 0
press BannerTestView pushButtons:2
)",
                                  "walk.txt");
  ASSERT_TRUE(parsed.script) << parsed.error;
  const auto& sections = parsed.script->sections;
  ASSERT_EQ(sections.size(), 3U);
  // The tap stands before any section line, so the parser opens a section named "start" for it.
  EXPECT_EQ(sections[0].name, "start") << "steps before the first section";
  EXPECT_EQ(sections[1].name, "first one");
  EXPECT_EQ(sections[2].name, "second");

  const Step& tap = sections[0].steps.at(0);
  EXPECT_EQ(tap.kind, Step::Kind::tap);
  // The comment above it counts as a line, though it makes no step. The numbers in error messages
  // depend on this.
  EXPECT_EQ(tap.line, 2);
  EXPECT_THAT(tap.words, ElementsAre("Log Viewer"));

  const auto& first = sections[1].steps;
  ASSERT_EQ(first.size(), 5U);
  EXPECT_EQ(first[0].kind, Step::Kind::waitMessage);
  // The words hold what follows the command. For a wait, the optional text and the time limit have
  // fields of their own, and both stay unset when they are left out, as in the next step.
  EXPECT_THAT(first[0].words, ElementsAre("didFailedLogin"));
  EXPECT_EQ(first[0].text, "-1002");
  EXPECT_EQ(first[0].seconds, 4.5);
  EXPECT_EQ(first[1].text, std::nullopt);
  EXPECT_EQ(first[1].seconds, std::nullopt);
  EXPECT_EQ(first[2].kind, Step::Kind::signIn);
  EXPECT_THAT(first[2].words, ElementsAre("google", "success"));
  // The JSON is kept as written, with its real token, because the sign-in needs it; source, the
  // copy meant for printing, has the token's value replaced and leaves the user ID readable.
  EXPECT_EQ(first[2].rest, R"({"userID": "7", "accessToken": "secret token"})");
  EXPECT_EQ(first[2].source, R"(signin google success {"userID": "7", "accessToken": "********"})")
      << "what the runner prints hides credentials";
  EXPECT_THAT(first[3].words, ElementsAre("LoginForLink", "1", "true"));
  EXPECT_EQ(first[4].kind, Step::Kind::alertPress);
  // The star stays part of the word. That it stands for any ending is decided when the button is
  // pressed.
  EXPECT_THAT(first[4].words, ElementsAre("Google Plus(*"));

  // "wait" with a bare number is a pause, a kind apart from waiting for a message. A given 0 is
  // stored as 0.0, which differs from no number at all.
  EXPECT_EQ(sections[2].steps.at(0).kind, Step::Kind::pause);
  EXPECT_EQ(sections[2].steps.at(0).seconds, 0.0);
  EXPECT_THAT(sections[2].steps.at(1).words, ElementsAre("BannerTestView", "pushButtons:2"));
}

// A line that must be refused, and a part of the reason given for it.
struct BadLine {
  const char* line;
  const char* problem;
};

// One bad line at a time sits between good ones, so the error has to point at it and the whole
// script has to be refused, not just that step.
TEST(SampleScript, ALineItCannotReadNamesItsFileLineAndText) {
  // Some rows sit close to valid input: a quoted "tap" is a text and not a command, "wait -1" is a
  // number but below zero, and an empty quoted name counts as missing. Operation names, argument
  // counts and argument types of a call are checked while reading, before anything runs.
  for (const BadLine& c : {
           BadLine{"tapp \"Login\"", "not a command this runner knows"},
           BadLine{"\"tap\" Login", "not a command this runner knows"},
           BadLine{"tap", "expected: tap \"LABEL\""},
           BadLine{"tap \"Login\" now", "unexpected \"now\""},
           BadLine{"tap \"Login", "a quoted text is not closed"},
           BadLine{"wait soon", "\"soon\" is not a number of seconds"},
           BadLine{"wait -1", "is not a number of seconds"},
           BadLine{"wait message didFinishedLogin 1e9", "is not a number of seconds"},
           BadLine{"wait message", "expected: wait message NAME"},
           BadLine{"wait screen \"\"", "expected: wait screen NAME"},
           BadLine{"call Purchase x", "there is no operation Purchase to call"},
           BadLine{"call Login", "Login takes 1 argument"},
           BadLine{"call Login guest", "\"guest\" is not a whole number"},
           BadLine{"call LoginForLink 1 yes", "\"yes\" is neither true nor false"},
           BadLine{"call SendLocalPushNotification 5 a b c", "takes 2 or 3 arguments"},
           BadLine{"signin twitter success", "a provider is facebook or google"},
           BadLine{"signin google maybe", "an outcome is success, cancel or error"},
           BadLine{"push-token xyz", "hexadecimal"},
           BadLine{"open notification first", "an index is 0 or more"},
           BadLine{"open notification -1", "an index is 0 or more"},
           BadLine{"reachability 5g", "reachability is none, wifi, cellular or system"},
           BadLine{"expect mode gamma", "a mode is alpha, beta or real"},
           BadLine{"expect", "not a command this runner knows"},
           BadLine{"navigate SupportView webviewMain ${1URL}", "a variable is written ${NAME}"},
           BadLine{"alert \"${OPEN\"", "a variable is written ${NAME}"},
           BadLine{"section", "a section needs a name"},
       }) {
    // The tested line is always the third, which the prefix "walk.txt:3: " relies on. The blanks
    // around it must not show up in the quoted line at the end of the error.
    const std::string script = "section one\ntap \"Login\"\n  " + std::string(c.line) + "  \ntap \"Logout\"\n";
    const auto parsed = parseScript(script, "walk.txt");
    EXPECT_FALSE(parsed.script) << c.line;
    EXPECT_THAT(parsed.error, StartsWith("walk.txt:3: ")) << c.line;
    EXPECT_THAT(parsed.error, HasSubstr(c.problem)) << c.line;
    EXPECT_THAT(parsed.error, ::testing::EndsWith(": " + std::string(c.line)));
  }
}

// While the script is read, an argument with a variable passes unchecked, because its value is not
// known yet. The test puts values in by hand, as a run would, and calls the check again.
TEST(SampleScript, ArgumentsWithVariablesAreCheckedWhenTheyAreSet) {
  const auto parsed = parseScript("call Login ${PLATFORM}\n", "walk.txt");
  ASSERT_TRUE(parsed.script) << parsed.error;
  Step step = parsed.script->sections.at(0).steps.at(0);
  // words[0] is the operation, Login, so its argument is at index 1.
  step.words[1] = "guest";
  EXPECT_THAT(checkArguments(step).value_or(""), HasSubstr("is not a whole number"));
  step.words[1] = "1000";
  EXPECT_EQ(checkArguments(step), std::nullopt);
}

}  // namespace
}  // namespace sample::headless
