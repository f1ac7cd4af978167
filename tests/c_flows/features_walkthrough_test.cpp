// Runs the C features walk-through against a real sandbox: the main
// banners, the terms with their night-push consent, and the screens a game
// opens, each checked by what the sandbox was sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "walkthrough_harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;

class FeaturesWalkthrough : public tolvex::testing::WalkthroughHarness {
 protected:
  FeaturesWalkthrough() : WalkthroughHarness("tolvex-features-walk") {}
  tolvex::testing::ProcessResult walk(const std::string& story) const {
    return WalkthroughHarness::walk(TOLVEX_FEATURES_WALKTHROUGH_BINARY, {story});
  }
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
