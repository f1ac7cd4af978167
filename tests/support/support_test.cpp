// The shared helpers where a fault would not fail the test using them but
// leak into the next one or hide what a child did.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "log_lines.h"
#include "net/TolvexNetwork.h"
#include "sdk_fixture.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

namespace tolvex::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

// Reads until readLine hands back nothing. That happens when the child's output has ended, but
// also when the child stays silent for the whole wait of 10, so a stalled child ends the loop with
// the lines read so far.
std::vector<std::string> allLines(PipedProcess& process) {
  std::vector<std::string> lines;
  while (const auto line = process.readLine(10)) lines.push_back(*line);
  return lines;
}

TEST(PipedProcessTest, EnvironmentChangesReachTheChildFoundOnThePath) {
  // Both variables are set in the parent before the child starts. One must be inherited and the
  // other taken away; the last argument, 1, overwrites a value already present.
  ASSERT_EQ(::setenv("TOLVEX_SUPPORT_KEPT", "kept", 1), 0);
  ASSERT_EQ(::setenv("TOLVEX_SUPPORT_GONE", "gone", 1), 0);
  // With no slash in its name, env has to be looked up on the PATH, and it prints its environment
  // as NAME=value lines. A nullopt value asks for the variable to be removed.
  PipedProcess env({"env"}, {{"TOLVEX_SUPPORT_SET", "set"}, {"TOLVEX_SUPPORT_GONE", std::nullopt}});
  const auto lines = allLines(env);
  EXPECT_THAT(lines, Contains("TOLVEX_SUPPORT_SET=set"));
  EXPECT_THAT(lines, Contains("TOLVEX_SUPPORT_KEPT=kept"));
  // Alone, this would also pass if env had printed nothing; the two checks before it rule that
  // out.
  EXPECT_THAT(lines, Not(Contains("TOLVEX_SUPPORT_GONE=gone")));
  ::unsetenv("TOLVEX_SUPPORT_KEPT");
  ::unsetenv("TOLVEX_SUPPORT_GONE");
}

TEST(PipedProcessTest, NoLineIsNoneWhetherTheChildIsSilentOrDone) {
  // The child sleeps far longer than the 0.2 wait, so the empty result comes from the wait running
  // out and not from the end of output.
  PipedProcess silent({"sleep", "30"});
  EXPECT_EQ(silent.readLine(0.2), std::nullopt);
  PipedProcess done({"printf", "no newline"});
  EXPECT_EQ(done.readLine(10), std::nullopt) << "a cut line is not a line";
}

TEST(RunProcessTest, AMissingProgramIsAnErrorNotAChild) {
  EXPECT_THROW(runProcess({"/nonexistent/tolvex-no-such-program"}), std::system_error);
}

TEST(LogLinesTest, OnlyAStampIsTakenOff) {
  EXPECT_EQ(withoutTimeStamp("[2026-03-02 18:30:00.123] [login] type : 1000"), "[login] type : 1000");
  EXPECT_EQ(withoutTimeStamp("[2026-03-02 18:30:00.123] "), "");
  // Opens with a bracket and is longer than the 26 characters of a stamp with its space, so
  // neither sign alone may cause a cut.
  const std::string unstamped = "[login] not stamped at all, though long enough";
  EXPECT_EQ(withoutTimeStamp(unstamped), unstamped);
  EXPECT_EQ(occurrences("abab ab", "ab"), 3);
  // Matches do not overlap: those at 0 and 2 count, the one at 1 does not.
  EXPECT_EQ(occurrences("aaaa", "aa"), 2);
  EXPECT_EQ(occurrences("text", ""), 0);
}

TEST(SdkFixtureTest, UninstallPutsBackWhatATestChanged) {
  // Declared outside the block because the observer holds a reference to it and might still be
  // called after the fixture has gone.
  int observed = 0;
  {
    SdkFixture fixture;
    TolvexNetwork::setTimeoutForTesting(0.3);
    TolvexNetwork::setNetworkErrorObserverForTesting([&observed] { ++observed; });
    TolvexLog::pushLog("a line of this test");
    // Shows that a key was set while the fixture lived, so its absence after the block is the work
    // of the teardown.
    ASSERT_TRUE(TolvexSDK::getGameKey().has_value());
  }
  EXPECT_EQ(TolvexNetwork::timeoutSeconds(), TolvexNetwork::kDefaultTimeoutSeconds);
  // Raises the alert once the fixture is gone; an observer left behind would make the count 1.
  TolvexNetwork::showAlertNetworkError();
  EXPECT_EQ(observed, 0);
  EXPECT_TRUE(TolvexLog::sharedManager().logs().empty());
  EXPECT_FALSE(TolvexSDK::getGameKey().has_value());
}

TEST(SdkFixtureTest, EventsAreTracedAndARestartKeepsTheData) {
  SdkFixture fixture;
  const std::string device = TolvexUtil::getDeviceUUID();
  TolvexUtil::setCacheData("servicemode", TolvexUtil::CacheValue(std::string("BETA")));
  // The callbacks are called directly. Each adds one entry to the trace, in call order, with a
  // colon and the argument where there is one.
  const auto& delegate = *fixture.tracingDelegate();
  delegate.didFailedLogin(-1002);
  delegate.didReceivePushUrl("https://example.test/news");
  delegate.didFinishedLogout();
  EXPECT_EQ(fixture.trace, (std::vector<std::string>{"didFailedLogin:-1002",
                                                     "didReceivePushUrl:https://example.test/news", "didFinishedLogout"}));

  fixture.restart();
  EXPECT_EQ(TolvexUtil::getDeviceUUID(), device);
  EXPECT_EQ(TolvexUtil::getCacheData("servicemode"), TolvexUtil::CacheValue(std::string("BETA")));
}

}  // namespace
}  // namespace tolvex::testing
