// Runs the C desktop walk-through against a real sandbox, playing the
// system's browser: the program's opener (xdg-open, which Wine's browser
// bridge calls too) writes the address down, and the test approves it at the
// sandbox's Google and follows the redirect to the program's listener. Then
// it sends a push to the token the login carried.
#include <fcntl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>

#include "loopback_client.h"
#include "walkthrough_harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

constexpr const char* kGoogleUser = "200000000000000000001";

class DesktopWalkthrough : public tolvex::testing::WalkthroughHarness {
 protected:
  DesktopWalkthrough() : WalkthroughHarness("tolvex-desktop-walk") {}

  void addSettings(nlohmann::json& settings) override {
    const std::string base = sandbox_.baseURL();
    settings["googleBaseURL"] = base + "/dev/google";
    settings["pushChannelURL"] = base + "/dev/push";
    settings["desktopScreens"] = "models";
    // A name of this run's own: a keychain outlives the data folder (the
    // Credential Manager of a Wine prefix, the session's Secret Service).
    settings["appId"] = "tolvex-desktop-walk-" + std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr));
    opened_ = dir_.path() / "opened";
    const auto opener = dir_.path() / "bin" / "xdg-open";
    tolvex::testing::writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_.string() + "'\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  }

  void start() {
    const char* path = std::getenv("PATH");
    out_ = tolvex::testing::UniqueFd(::open((dir_.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    program_ = tolvex::testing::ChildProcess::spawn(
        command(TOLVEX_DESKTOP_WALKTHROUGH_BINARY), out_.get(), out_.get(),
        {{"PATH", (dir_.path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}});
  }

  // Checks `done` every 50 ms until it holds, the program has ended or the time is up.
  bool waitUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (!exit_) exit_ = program_.waitFor(std::chrono::milliseconds(50));
      if (exit_) return done();
    }
    return true;
  }
  // The program's exit code once it has ended, within the time.
  std::optional<int> exitCode(double seconds) {
    if (!exit_) exit_ = program_.waitFor(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    return exit_ ? tolvex::testing::exitCodeOf(*exit_) : std::nullopt;
  }

  [[nodiscard]] std::string output() const { return tolvex::testing::readFile(dir_.path() / "out"); }
  [[nodiscard]] std::string opened() const { return tolvex::testing::readFile(opened_); }

  std::filesystem::path opened_;
  tolvex::testing::UniqueFd out_;
  tolvex::testing::ChildProcess program_;
  std::optional<int> exit_;  // its wait status once it has ended
};

TEST_F(DesktopWalkthrough, AGoogleSignInInTheBrowserThenAPushOverTheChannelThenTheSignOut) {
  start();
  ASSERT_TRUE(waitUntil([&] { return opened().find('\n') != std::string::npos; }, 30))
      << "the browser was never asked to open the sign-in page\n" << output();
  const std::string authorizeURL = opened().substr(0, opened().find('\n'));
  EXPECT_THAT(authorizeURL, StartsWith(sandbox_.baseURL() + "/dev/google/o/oauth2/auth?"));
  EXPECT_THAT(authorizeURL, HasSubstr("code_challenge_method=S256"));

  // "Continue as" on the provider's page, then the redirect to the game's listener.
  const std::string location = sandbox_.approveAuthorization("google", authorizeURL, kGoogleUser);
  const auto [port, target] = tolvex::testing::loopbackAddress(location);
  const auto page = tolvex::testing::loopbackRequest(port, "GET", target);
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("Signed in — you can return to the game."));

  ASSERT_TRUE(waitUntil([&] { return !sandbox_.receivedBodies("/v1/login.aspx").empty(); }, 30)) << output();
  const auto login = sandbox_.receivedBodies("/v1/login.aspx").front();
  EXPECT_EQ(login["pIDP"], "5");
  EXPECT_EQ(login["pUserId"], kGoogleUser);
  const std::string pushKey = login.value("pPushKey", "");
  ASSERT_THAT(pushKey, MatchesRegex("[0-9a-f]{64}")) << login.dump(2);
  ASSERT_EQ(sandbox_.sendPush({{"token", pushKey},
                               {"payload", {{"aps", {{"alert", "A gift"}}}, {"linktype", "app"},
                                            {"linkurl", "game://gift/3"}}}}),
            200);

  EXPECT_EQ(exitCode(60), 0) << output();
  EXPECT_THAT(output(), HasSubstr("message TolvexListener.didFinishedLogout"));
  EXPECT_EQ(opened(), authorizeURL + "\n") << "the browser opened the sign-in page and nothing else";
}

}  // namespace
