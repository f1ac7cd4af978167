// Runs the C features walk-through against a real sandbox: the main
// banners, the terms with their night-push consent, and the screens a game
// opens, each checked by what the sandbox was sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game_settings.h"
#include "sandbox_process.h"
#include "scratch_files.h"

namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;
using tolvex::testing::SandboxProcess;

class FeaturesWalkthrough : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sandbox_.start(&error)) << error;
    settings_ = dir_.path() / "settings.json";
    tolvex::testing::writeFile(
        settings_, tolvex::testing::gameSettings(sandbox_.baseURL(), dir_.path() / "data", TOLVEX_RESOURCES_DIR).dump(2));
  }

  tolvex::testing::ProcessResult walk(const std::string& story) {
    auto command = tolvex::testing::cProgramCommand(TOLVEX_FEATURES_WALKTHROUGH_BINARY);
    command.insert(command.end(), {settings_.string(), story});
    return tolvex::testing::runProcess(command, std::chrono::seconds(60));
  }

  SandboxProcess sandbox_;
  tolvex::testing::TempDir dir_{"tolvex-features-walk"};
  std::filesystem::path settings_;
};

TEST_F(FeaturesWalkthrough, TheMainBannersShowTheTouchedOneIsReportedAndAllCloseAgain) {
  const auto run = walk("banners");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const auto actions = sandbox_.receivedBodies("/Promotion/Action.aspx");
  ASSERT_THAT(actions, SizeIs(1));
  EXPECT_EQ(actions[0]["pPMIdx"], "203");
  EXPECT_THAT(sandbox_.receivedBodies("/Promotion/Info.aspx"), SizeIs(1));
}

TEST_F(FeaturesWalkthrough, TheTermsAgreedWithTheNightPushGoWithTheNextLogin) {
  const auto run = walk("terms");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const auto logins = sandbox_.receivedBodies("/v1/login.aspx");
  ASSERT_THAT(logins, SizeIs(1));
  EXPECT_EQ(logins[0]["pIsNightPush"], "1");
}

TEST_F(FeaturesWalkthrough, TheLoginSupportAndLogoScreensDoTheirPart) {
  const auto run = walk("screens");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  ASSERT_THAT(sandbox_.receivedBodies("/v1/login.aspx"), SizeIs(1));
  EXPECT_EQ(sandbox_.receivedBodies("/v1/login.aspx")[0]["pIDP"], "1");
  EXPECT_THAT(run.out, HasSubstr("[SupportViewController] closeView"));
}

}  // namespace
