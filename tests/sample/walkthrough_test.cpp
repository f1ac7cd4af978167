// tolvex-sample as a person runs it: the default walk-through against a real
// sandbox, and the exit codes of a run that cannot start or fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "game_settings.h"
#include "local_servers.h"
#include "sandbox_process.h"
#include "scratch_files.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using tolvex::testing::ProcessResult;

// Runs the sample's binary as a child process, which makes its exit code and output testable and
// gives each run a host of its own.
class SampleProgram : public ::testing::Test {
 protected:
  // Settings for a service at `base`, a data folder of the test's own.
  std::string writeSettings(const std::string& base) const {
    auto settings = tolvex::testing::gameSettings(base, directory.path() / "data", TOLVEX_RESOURCES_DIR);
    settings["storeCatalog"] = TOLVEX_SAMPLE_STORE_CATALOG;
    settings["storeReceiptKey"] = "sample-receipt-key";
    const auto path = directory.path() / "settings.json";
    tolvex::testing::writeFile(path, settings.dump(2));
    return path.string();
  }
  // The file name is fixed, so a second script in the same test replaces the first.
  std::string writeScript(const std::string& text) const {
    const auto path = directory.path() / "script.txt";
    tolvex::testing::writeFile(path, text);
    return path.string();
  }
  // Takes the arguments by value, because the binary's path is put in front of them.
  static ProcessResult run(std::vector<std::string> arguments,
                           std::chrono::seconds timeout = std::chrono::seconds(20)) {
    arguments.insert(arguments.begin(), TOLVEX_SAMPLE_BINARY);
    return tolvex::testing::runProcess(arguments, timeout);
  }

  tolvex::testing::TempDir directory{"tolvex-sample-run"};
};

// Plays the default script, as no --script is given, then checks the run from both sides: what the
// program printed and what the sandbox received.
TEST_F(SampleProgram, TheWalkThroughPlaysEverySectionAgainstTheSandbox) {
  tolvex::testing::SandboxProcess sandbox;
  std::string error;
  ASSERT_TRUE(sandbox.start(&error)) << error;
  const std::string facebookToken = sandbox.facebookAccessToken("1000000001");
  ASSERT_FALSE(facebookToken.empty());

  const ProcessResult result = run({"--headless", "--settings", writeSettings(sandbox.baseURL()), "--var",
                                    "FACEBOOK_TOKEN=" + facebookToken, "--print-log"},
                                   std::chrono::seconds(110));
  // Stops here on failure, since the checks below read the output of a complete run.
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_THAT(result.out, HasSubstr("==== summary ====\n[ok] logo\n"));
  EXPECT_THAT(result.out, Not(HasSubstr("FAILED")));
  EXPECT_THAT(result.out, Not(HasSubstr("[skipped]"))) << "every feature is built";
  // The line breaks on both sides make each match a whole line. Without the last one, "sign-in
  // screen" would also be satisfied by "sign-in screen with google".
  for (const char* section :
       {"logo", "service mode", "guest sign-in", "failed sign-in", "facebook sign-in", "account link", "link status",
        "linked account", "restore login", "banners", "banner test screen", "log viewer", "sign-out", "clear cache",
        "sign-in screen", "account info", "account link screen", "sign-in screen with google", "terms", "support",
        "local notification", "purchase"}) {
    EXPECT_THAT(result.out, HasSubstr(std::string("\n[ok] ") + section + "\n"));
  }
  EXPECT_THAT(result.out, HasSubstr("console: TolvexEventListener - didFinishedLogin"));

  // The service saw the sign-ins of every kind, and Google linked twice: once
  // through the bridge, once from the account-link screen.
  std::vector<std::string> providers;
  // A set, so linking the same account twice would count once; a size of 2 proves two different
  // accounts. The providers are only checked as a superset, which leaves room for repeated
  // sign-ins. Fields missing from a body read as empty text.
  std::set<std::string> linkedOnto;
  for (const auto& login : sandbox.receivedBodies("/v1/login.aspx")) {
    providers.push_back(login.value("pIDP", ""));
    if (login.value("pIsLink", "") == "1") linkedOnto.insert(login.value("pCurrUserKey", ""));
  }
  EXPECT_THAT(providers, ::testing::IsSupersetOf({"1", "3", "5"}));
  EXPECT_EQ(linkedOnto.size(), 2U) << "two guest accounts got a Google identity";
  EXPECT_FALSE(sandbox.receivedBodies("/Promotion/Info.aspx").empty());
  // The purchase's receipt went to the service, whether or not this sandbox checks receipts.
  EXPECT_THAT(result.out, HasSubstr("[verifyItem] url : " + sandbox.baseURL() + "/Pay/chkReceipt.aspx?"));
  // Credentials never reach the output.
  EXPECT_THAT(result.out, Not(HasSubstr(facebookToken)));
  EXPECT_THAT(result.out, Not(HasSubstr("sample-google-access")));
}

// One command line, the exit code it must give and a piece of text its error output must contain.
struct ExitCase {
  const char* name;
  std::vector<std::string> arguments;  // "SCRIPT" and "SETTINGS" are filled in
  int exitCode;
  const char* says;
};

TEST_F(SampleProgram, ArgumentsScriptsAndStartsThatFailHaveTheirExitCodes) {
  // The windowed run must find no display, wherever the test runs.
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  const std::string bad = writeScript("section one\nwait 0\n\nwait for it\n");
  // Status 2 stands for bad arguments or an unreadable or malformed script, 3 for a host that does
  // not start and 4 for a missing display. Status 1 is left to steps that fail once the game runs,
  // as the last test shows.
  for (const ExitCase& c : {
           ExitCase{"a window without a display", {}, 4, "run with --headless"},
           ExitCase{"an unknown option", {"--headless", "--fast"}, 2, "unknown option or missing value: --fast"},
           ExitCase{"a bad variable", {"--headless", "--var", "=1"}, 2, "--var takes NAME=VALUE"},
           ExitCase{"a tiny screen", {"--headless", "--screen", "5x5"}, 2, "--screen takes WIDTHxHEIGHT"},
           ExitCase{
               "a missing script", {"--headless", "--script", "/nonexistent/walk.txt"}, 2, "cannot read the script"},
           ExitCase{"a line it does not understand",
                    {"--headless", "--script", bad},
                    2,
                    ":4: \"for\" is not a number of seconds from 0 to 3600: wait for it"},
           ExitCase{"settings that are not JSON", {"--headless", "--settings", bad}, 3, "the SDK's host did not start"},
       }) {
    SCOPED_TRACE(c.name);
    // Each case is a new process, so an earlier failure cannot affect the next one.
    const ProcessResult result = run(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.says));
    EXPECT_THAT(result.out, Not(HasSubstr("console:"))) << "the game never started";
  }
  // Asking for help is a success, and the text also covers the script commands.
  const ProcessResult help = run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.out, HasSubstr("wait message NAME"));
}

TEST_F(SampleProgram, AFailedStepEndsTheRunWithStatusOne) {
  const ProcessResult result =
      run({"--headless", "--settings", writeSettings(tolvex::testing::kNowhere), "--script",
           writeScript(
               "section start\nwait message didFinishedShowLogo 8\nsection never\nwait message didAgreedTerms 0.2\n")});
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  EXPECT_THAT(result.out, HasSubstr("[ok] start\n"));
  EXPECT_THAT(result.out, HasSubstr("[FAILED] never: line 4: no message didAgreedTerms within 0.2 s\n"));
  EXPECT_THAT(result.out, HasSubstr("2 steps: 1 passed, 1 failed, 0 not run; 0 of 2 sections skipped"));
}

}  // namespace
