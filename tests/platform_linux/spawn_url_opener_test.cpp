/*
 * Checks that SpawnUrlOpener hands a web address to an external program untouched, refuses other
 * text and reports failures without leaking private parts of the address. A recorder script takes
 * the program's place, writing its arguments to a file and exiting with a chosen code. Because
 * openURL returns once the program has started, the tests turn the run loop until the record or a
 * warning appears. Refusals and programs that cannot be started show up directly in the return
 * value.
 */
#include "tolvex/linux/spawn_url_opener.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hostile_addresses.h"
#include "scoped_env.h"
#include "test_files.h"
#include "tolvex/linux/poll_run_loop.h"

namespace tolvex::linux_host {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr double kGenerous = 10.0;

class LinuxSpawnUrlOpener : public ::testing::Test {
 protected:
  // The returned function writes to this fixture, which outlives the openers because they are
  // locals of the test bodies.
  common::Warn sink() {
    return [this](const std::string& line) { warnings.push_back(line); };
  }
  testing::TempDir dir;
  // Built from dir, so it has to be declared after it: members are initialised in order of
  // declaration.
  std::filesystem::path record = dir.path() / "argv";
  PollRunLoop loop;
  std::vector<std::string> warnings;
};

TEST_F(LinuxSpawnUrlOpener, AddressArrivesAsOneUnchangedArgument) {
  const auto script = testing::writeRecorderScript(dir.path() / "opener", record);
  SpawnUrlOpener opener(loop, sink(), script.string());
  // Quotes, a semicolon, command substitutions and a pipe sign: a shell anywhere on the way would
  // split this text or run parts of it. Matching exactly one element shows that none was involved.
  const std::string url = "https://example.com/a?q='x'\"y\";rm%20-rf%20~&z=$(id)`id`|cat";
  ASSERT_TRUE(opener.openURL(url));
  ASSERT_TRUE(loop.runUntil([&] { return testing::recordedArguments(record).has_value(); }, kGenerous));
  EXPECT_THAT(*testing::recordedArguments(record), ElementsAre(url));
  // Gives the loop time to notice the opener's exit, as a warning would arrive only then. Exit
  // code 0 must cause none.
  loop.runFor(0.05);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(LinuxSpawnUrlOpener, OpenerIsFoundOnPath) {
  testing::writeRecorderScript(dir.path() / "xdg-open", record);
  // The script's directory goes in front, so it is found before an installed xdg-open, the name
  // used when no executable is passed. The rest of PATH stays available to the script.
  const testing::ScopedEnv path("PATH", dir.path().string() + ":" + std::getenv("PATH"));
  SpawnUrlOpener opener(loop, sink());
  ASSERT_TRUE(opener.openURL("https://example.com/"));
  ASSERT_TRUE(loop.runUntil([&] { return testing::recordedArguments(record).has_value(); }, kGenerous));
  EXPECT_THAT(*testing::recordedArguments(record), ElementsAre("https://example.com/"));
}

// Nothing but a web address starts the opener; the warning says why, and
// shows no more of the text than a scheme and a host.
TEST_F(LinuxSpawnUrlOpener, OnlyWebAddressesStartTheOpener) {
  const auto script = testing::writeRecorderScript(dir.path() / "opener", record);
  SpawnUrlOpener opener(loop, sink(), script.string());
  std::vector<std::string_view> refused{"-x", "--help", "", "private path?next=http://token"};
  for (const auto& hostile : tolvex::testing::kHostileAddresses) refused.push_back(hostile.text);
  for (const std::string_view text : refused) {
    SCOPED_TRACE(text);
    // Emptied for each text so that the count of one below belongs to this refusal alone.
    warnings.clear();
    EXPECT_FALSE(opener.openURL(std::string(text)));
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_THAT(warnings.front(), AllOf(HasSubstr("no web address: "), Not(HasSubstr("token")),
                                        Not(HasSubstr("passwd")), Not(HasSubstr("alert"))));
  }
  // An absence cannot be waited for, so the loop runs a short while to let a wrongly started
  // opener leave its record.
  loop.runFor(0.2);
  EXPECT_FALSE(testing::recordedArguments(record).has_value());
}

TEST_F(LinuxSpawnUrlOpener, RefusalNamesTheReason) {
  // The program does not exist, yet the warnings below speak of the address: the address is
  // checked before any attempt to start the program.
  SpawnUrlOpener opener(loop, sink(), "/nonexistent/xdg-open");
  // How much is shown depends on what could be parsed: the scheme without its path for the file
  // address, nothing but "an address" when a leading space spoils it, and the host with its port
  // when the port, 99999, is above 65535.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"file:///etc/passwd#http://x", "file://, which is no web address: its scheme is not http or https"},
      {" https://example.test/", "an address, which is no web address: it holds a space"},
      {"https://example.test:99999/", "https://example.test:99999, which is no web address: its port"},
  };
  for (const auto& [url, expected] : cases) {
    SCOPED_TRACE(url);
    warnings.clear();
    EXPECT_FALSE(opener.openURL(url));
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_THAT(warnings.front(), HasSubstr(expected));
  }
}

TEST_F(LinuxSpawnUrlOpener, WebAddressesInEveryFormStartTheOpener) {
  for (const auto& address : tolvex::testing::kWebAddresses) {
    SCOPED_TRACE(address.name);
    // Each address gets its own record file and script. With a shared record, the file left by the
    // previous address would end the wait at once and be compared with the wrong text.
    const auto argv = dir.path() / fmt::format("argv-{}", address.name);
    const auto script = testing::writeRecorderScript(dir.path() / fmt::format("opener-{}", address.name), argv);
    SpawnUrlOpener opener(loop, sink(), script.string());
    ASSERT_TRUE(opener.openURL(std::string(address.text)));
    ASSERT_TRUE(loop.runUntil([&] { return testing::recordedArguments(argv).has_value(); }, kGenerous));
    EXPECT_THAT(*testing::recordedArguments(argv), ElementsAre(address.text));
  }
}

// Covers a missing absolute path and a bare name that PATH does not have. Both must be known by
// the time openURL returns, without a turn of the loop.
TEST_F(LinuxSpawnUrlOpener, MissingOpenerFails) {
  for (const std::string executable : {"/nonexistent/xdg-open", "tolvex-no-such-opener"}) {
    SCOPED_TRACE(executable);
    SpawnUrlOpener opener(loop, sink(), executable);
    EXPECT_FALSE(opener.openURL("https://example.com/"));
  }
}

class LinuxSpawnUrlOpenerFailure : public LinuxSpawnUrlOpener {
 protected:
  // Opens the address with an opener exiting with exitCode; answers the warning.
  std::string warningFor(const std::string& url, int exitCode) {
    // Without this, a warning from the previous call would end the wait below immediately and be
    // returned as this one's.
    warnings.clear();
    const auto script = testing::writeRecorderScript(dir.path() / fmt::format("opener{}", runs),
                                                     dir.path() / fmt::format("argv{}", runs), exitCode);
    // The counter gives each call a fresh script and record name, as one test may call this
    // several times.
    ++runs;
    SpawnUrlOpener opener(loop, sink(), script.string());
    EXPECT_TRUE(opener.openURL(url));
    EXPECT_TRUE(loop.runUntil([&] { return !warnings.empty(); }, kGenerous));
    // A fatal assertion is not possible in a function returning a value, so a timeout yields an
    // empty string, which then fails the caller's substring match.
    return warnings.empty() ? std::string() : warnings.front();
  }
  int runs = 0;
};

TEST_F(LinuxSpawnUrlOpenerFailure, ExitCodesWarnWithTheReason) {
  // Codes 1 to 4 are the failures xdg-open documents and get a text of their own; 9 stands for the
  // rest, which are reported by number.
  const std::vector<std::pair<int, std::string>> cases{
      {1, "syntax error"}, {2, "does not exist"}, {3, "no application handles"}, {4, "failed to open"}, {9, "code 9"},
  };
  for (const auto& [exitCode, reason] : cases) {
    SCOPED_TRACE(exitCode);
    EXPECT_THAT(warningFor("https://example.com/", exitCode), HasSubstr(reason));
  }
}

TEST_F(LinuxSpawnUrlOpener, AWatchedOpenHearsOfAFailureOnlyWhenTheOpenerFails) {
  // One run that succeeds and one that fails, so that the callback's silence is tested as well as
  // its call.
  for (const int exitCode : {0, 3}) {
    SCOPED_TRACE(exitCode);
    const auto script = testing::writeRecorderScript(dir.path() / fmt::format("opener{}", exitCode),
                                                     dir.path() / fmt::format("argv{}", exitCode), exitCode);
    SpawnUrlOpener opener(loop, sink(), script.string());
    std::vector<std::string> failures;
    ASSERT_TRUE(opener.openURLWatched("https://example.com/?token=abc",
                                      [&](const std::string& reason) { failures.push_back(reason); }));
    EXPECT_TRUE(failures.empty()) << "never from inside the call";
    // The record proves that the opener ran, but it is written before the script exits, so the
    // exit itself still has to be waited for.
    ASSERT_TRUE(loop.runUntil([&] { return testing::recordedArguments(dir.path() / fmt::format("argv{}", exitCode)).has_value(); },
                              kGenerous));
    if (exitCode == 0) {
      // Success sends no signal to wait for, so a fixed time is allowed in which a false report
      // could arrive.
      loop.runFor(0.1);
      EXPECT_THAT(failures, ::testing::IsEmpty());
    } else {
      ASSERT_TRUE(loop.runUntil([&] { return !failures.empty(); }, kGenerous));
      ASSERT_EQ(failures.size(), 1U);
      EXPECT_THAT(failures[0], AllOf(HasSubstr("no application handles"), Not(HasSubstr("token"))));
    }
  }
}

// Paths, queries and credentials may carry tokens: warnings show no more
// than the scheme and the host.
TEST_F(LinuxSpawnUrlOpenerFailure, WarningsShowOnlySchemeAndHost) {
  // The first address has credentials, a path, a query and a fragment to hide. In the second the
  // query follows the host without a slash, so the host must end at the question mark too.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"https://user:pw@example.com/private/path?token=abc#frag", "https://example.com"},
      {"https://example.com?token=abc", "https://example.com"},
  };
  for (const auto& [url, shown] : cases) {
    SCOPED_TRACE(url);
    // Exit code 3 sends the address through the warning for a failed opener, a different path from
    // the refusals tested above.
    EXPECT_THAT(warningFor(url, 3), AllOf(HasSubstr(shown), Not(HasSubstr("token")), Not(HasSubstr("pw")),
                                          Not(HasSubstr("private"))));
  }
}

}  // namespace
}  // namespace tolvex::linux_host
