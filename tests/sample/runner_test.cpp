// Playing scripts against the game on the headless host: taps by caption,
// waits, skipped and failed sections, variables, and the summary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/ScriptRunner.h"
#include "sample_env.h"
#include "scripts/SampleScenes.h"

namespace sample::headless {
namespace {

using ::testing::HasSubstr;
using Outcome = StepReport::Outcome;
using SectionOutcome = SectionReport::Outcome;

// Plays a script given as text against the main scene and hands back the report. What the runner
// prints along the way collects in progress.
class SampleRunner : public testing::SampleTest {
 protected:
  void SetUp() override {
    useSampleResources();
    startHost();
    startEngine();
    // Unlike enterScene this runs no frame: the load is requested here, and the frames that the
    // runner plays carry it out.
    ASSERT_TRUE(game().loadScene(kMainSceneName));
  }

  // A script that cannot be read fails the test here and gives an empty report, so a test that
  // goes on to index sections should check their number first or be sure of its script.
  RunReport play(const std::string& text, std::map<std::string, std::string> variables = {}) {
    const auto parsed = parseScript(text, "test.txt");
    EXPECT_TRUE(parsed.script) << parsed.error;
    if (!parsed.script) return {};
    // Kept in a member so that the script outlives this call while the test reads the returned
    // report; another play() replaces it.
    script_ = *parsed.script;
    ScriptRunner runner(game(),
                        {std::move(variables), 1.0 / 60, [this](const std::string& line) { progress += line + "\n"; }});
    return runner.run(script_);
  }

  std::string progress;

 private:
  Script script_;
};

TEST_F(SampleRunner, AFailedStepEndsItsSectionAndTheNextSectionRuns) {
  const RunReport report = play(R"(section panel
tap "BETA"
expect style "BETA" selected
tap "Gamma"
tap "REAL"
section later
expect mode beta
)");
  ASSERT_EQ(report.sections.size(), 2U);
  const SectionReport& panel = report.sections[0];
  EXPECT_EQ(panel.outcome, SectionOutcome::failed);
  EXPECT_THAT(panel.detail, HasSubstr("line 4: no button \"Gamma\" in the scene SampleMain (buttons: \"ALPHA\", "));
  EXPECT_THAT(panel.detail, HasSubstr("\"account-info\")"));
  EXPECT_EQ(panel.steps[0].outcome, Outcome::ok);
  EXPECT_EQ(panel.steps[1].outcome, Outcome::ok);
  EXPECT_EQ(panel.steps[2].outcome, Outcome::failed);
  EXPECT_EQ(panel.steps[3].outcome, Outcome::notRun);
  EXPECT_EQ(report.sections[1].outcome, SectionOutcome::ok) << "REAL was never tapped";
  EXPECT_TRUE(report.failed());
  EXPECT_THAT(progress, HasSubstr("> tap \"Gamma\"\n  FAILED: no button"));
}

// Each kind of need is missed once and met once for a variable. The limits of 0.2 and 0.1 seconds
// keep the misses short. In the second section the unset ${TOKEN} does no harm, because its step
// is not reached; in the last one ${PLATFORM} becomes 1000 before Login is called.
TEST_F(SampleRunner, ANeedThatIsNotMetSkipsTheRestOfItsSectionWithoutFailing) {
  const RunReport report = play(R"(section screen
needs screen NoSuchView 0.2
tap "Nope"
section variable
needs var TOKEN
signin facebook success {"accessToken": "${TOKEN}"}
section state
needs state "no such text anywhere" 0.1
section met
needs var PLATFORM
call Login ${PLATFORM}
)",
                                {{"PLATFORM", "1000"}});
  ASSERT_EQ(report.sections.size(), 4U);
  EXPECT_EQ(report.sections[0].outcome, SectionOutcome::skipped);
  EXPECT_EQ(report.sections[0].detail, "the screen NoSuchView was not presented within 0.2 s");
  EXPECT_EQ(report.sections[0].steps[1].outcome, Outcome::notRun);
  EXPECT_EQ(report.sections[1].detail, "needs --var TOKEN=VALUE");
  EXPECT_EQ(report.sections[2].outcome, SectionOutcome::skipped);
  EXPECT_EQ(report.sections[3].outcome, SectionOutcome::ok);
  EXPECT_EQ(report.sections[3].steps[1].detail, "answered 1000");
  // Three skipped sections and not one failed step: a skip alone does not make the run fail.
  EXPECT_FALSE(report.failed());
}

// Two scripts are needed because a failed step ends its section: in the first, the unset PLATFORM
// keeps the GUEST step from running. The second shows that a value is checked again after it is
// filled in, since "guest" could not be judged when the script was read.
TEST_F(SampleRunner, AVariableThatIsNotSetFailsItsStep) {
  const RunReport report = play("call Login ${PLATFORM}\ncall Login ${GUEST}\n", {{"GUEST", "guest"}});
  EXPECT_EQ(report.sections[0].steps[0].detail, "the variable PLATFORM is not set (--var PLATFORM=VALUE)");
  const RunReport second = play("call Login ${GUEST}\n", {{"GUEST", "guest"}});
  EXPECT_EQ(second.sections[0].steps[0].detail, "\"guest\" is not a whole number");
}

// The first wait uses up the first sign-out's message. The plain wait gives the second one time to
// arrive, and the expect, which does not wait, takes it. Waiting consumes across sections too:
// "each once" finds nothing left, although two such messages came.
TEST_F(SampleRunner, MessagesAreWaitedForOnceInTheOrderTheyCame) {
  // Nobody is signed in: each sign-out fails.
  const RunReport report = play(R"(section waits
tap "Logout"
wait message didFailedLogout
tap "Logout"
wait 1
expect message didFailedLogout
section each once
expect message didFailedLogout
section never
wait message didFinishedLogout 0.3
)");
  const SectionReport& waits = report.sections[0];
  EXPECT_EQ(waits.outcome, SectionOutcome::ok) << waits.detail;
  // Messages are noted on the step during which they arrived. Gathering them over all steps checks
  // their number and order without depending on which step that was.
  std::vector<std::string> received;
  for (const StepReport& step : waits.steps) {
    for (const auto& message : step.messages) received.push_back(message.method);
  }
  EXPECT_THAT(received, ::testing::ElementsAre("didFailedLogout", "didFailedLogout"));
  EXPECT_EQ(report.sections[1].detail, "line 8: no message didFailedLogout has come (not yet waited for: none)");
  EXPECT_EQ(report.sections[2].detail, "line 10: no message didFinishedLogout within 0.3 s");
}

// The sections build on each other: pressing a missing button leaves the alert open, so "O*" can
// still match its OK in the next section, and after that press the third finds no alert. The alert
// has no title, which is why its description starts with " / ".
TEST_F(SampleRunner, AlertsArePressedByTitleOrByTheBeginningOfOne) {
  const RunReport report = play(R"(section wrong button
tap "Clear Cache"
wait alert "케시 데이터"
alert "Cancel"
section by its beginning
alert "O*"
section gone
alert "OK"
)");
  EXPECT_EQ(report.sections[0].steps[1].outcome, Outcome::ok);
  EXPECT_EQ(report.sections[0].steps[2].detail,
            "no open alert has a button \"Cancel\" (open: \" / 모든 케시 데이터 삭제 완료 [OK]\")");
  EXPECT_EQ(report.sections[1].steps[0].detail, "pressed \"OK\"");
  EXPECT_EQ(report.sections[2].outcome, SectionOutcome::failed) << "the only alert is gone";
}

TEST_F(SampleRunner, TheSummaryListsEverySectionStepMessageAndTheTotals) {
  const RunReport report = play(R"(section sign-out
tap "Logout"
wait message didFailedLogout
section skipped
needs var MISSING
tap "Logout"
)");
  const std::string summary = formatSummary(report);
  EXPECT_THAT(summary, HasSubstr("[ok] sign-out\n  ok     tap \"Logout\""));
  EXPECT_THAT(summary, HasSubstr("didFailedLogout"));
  EXPECT_THAT(summary, HasSubstr("[skipped] skipped: needs --var MISSING=VALUE\n  skip   needs var MISSING\n"
                                 "  -      tap \"Logout\"\n"));
  // The unmet need counts as passed: two steps of the first section and the need make 3, and the
  // tap behind it is the 1 not run.
  EXPECT_THAT(summary, HasSubstr("4 steps: 3 passed, 0 failed, 1 not run; 1 of 2 sections skipped\n"));
}

// Naming the current scene loads nothing, so starting it over takes reload. An unknown scene name
// fails its step, at index 4 because reload is step 0.
TEST_F(SampleRunner, ScenesSwitchOnlyWhenTheyAreNotCurrentAndReloadStartsAgain) {
  const RunReport report = play(R"(section first
scene SampleMain
expect scene SampleMain
section again
reload
expect console "every event cleared"
scene Logo
expect scene Logo
scene Nowhere
)");
  EXPECT_EQ(report.sections[0].steps[0].detail, "already the current scene");
  const auto& again = report.sections[1].steps;
  EXPECT_EQ(again[1].outcome, Outcome::ok) << "the main scene started once more";
  EXPECT_EQ(again[3].outcome, Outcome::ok);
  EXPECT_EQ(again[4].detail, "there is no scene Nowhere");
}

}  // namespace
}  // namespace sample::headless
