// Runs the C walk-through twice against a real sandbox: a first run that signs
// in every way and links an identity, and a restart that logs in
// automatically and signs out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "walkthrough_harness.h"

namespace {

class BridgeWalkthrough : public tolvex::testing::WalkthroughHarness {
 protected:
  BridgeWalkthrough() : WalkthroughHarness("tolvex-walk") {}
  tolvex::testing::ProcessResult walk(const std::vector<std::string>& arguments) const {
    return WalkthroughHarness::walk(TOLVEX_WALKTHROUGH_BINARY, arguments);
  }
};

TEST_F(BridgeWalkthrough, SignsInEveryWayLinksRestoresThenLogsInAgainAfterARestart) {
  const std::string facebookToken = sandbox_.facebookAccessToken("1000000001");
  ASSERT_FALSE(facebookToken.empty());

  const auto first = walk({"first", facebookToken});
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;

  // What the service was sent: the guest logins with and without the push key,
  // the Facebook identity from Graph, the check and then the link of Google.
  const auto requests = sandbox_.receivedRequests();
  const std::vector<nlohmann::json> logins = sandbox_.receivedBodies("/v1/login.aspx");
  ASSERT_EQ(logins.size(), 5U) << requests.dump(2);
  EXPECT_FALSE(logins[0].contains("pPushKey"));
  EXPECT_EQ(logins[1]["pPushKey"], "deadbeef");
  EXPECT_EQ(logins[2]["pIDP"], "3");
  EXPECT_EQ(logins[2]["pUserId"], "1000000001");
  EXPECT_EQ(logins[3]["pCheckAcc"], "1");
  EXPECT_EQ(logins[3]["pIDP"], "5");
  EXPECT_EQ(logins[4]["pIsLink"], "1");
  EXPECT_FALSE(logins[4].contains("pCheckAcc"));
  // The link goes to the account signed in before: the Facebook one, whose
  // user key the account-status request carried.
  const auto statuses = sandbox_.receivedBodies("/data/auth/authState.aspx");
  const std::string accountKey = statuses.empty() ? std::string() : statuses.front().value("pUserKey", "");
  EXPECT_FALSE(accountKey.empty());
  EXPECT_EQ(logins[4]["pCurrUserKey"], accountKey);

  const auto restart = walk({"restart"});
  ASSERT_EQ(restart.exitCode, 0) << restart.out << restart.err;

  // No credential of any kind reaches the log.
  for (const std::string& secret : {facebookToken, std::string("google-access-walkthrough"),
                                    std::string("google-refresh-walkthrough"), std::string("deadbeef")}) {
    EXPECT_EQ(first.out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(restart.out.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
