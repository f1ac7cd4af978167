// Signing out: the logout request by cached platform type, and the
// provider's own sign-out only after the service accepted it.
#include <gtest/gtest.h>

#include "account/TolvexFacebook.h"
#include "login_flow_test.h"
#include "case_name.h"

namespace tolvex::flowtest {
namespace {

// One sign-out: the platform to sign in with first, and whether the service is to accept the
// request. For a refused case the test replaces the game token before it calls Logout.
struct LogoutCase {
  const char* name;
  std::int32_t platform;
  bool accepted;
};
// gtest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes.
void PrintTo(const LogoutCase& c, std::ostream* os) { *os << c.name; }

class LogoutTest : public LoginFlowTest, public ::testing::WithParamInterface<LogoutCase> {
 protected:
  void signIn(std::int32_t platform) {
    switch (platform) {
      case kPlatformFacebook:
        signInWithFacebook(facebookToken(kFacebookUser));
        break;
      case kPlatformGooglePlus:
        signInWithGoogle(kGoogleUser);
        break;
      default:
        signInAsGuest();
        break;
    }
  }
  // A guest has no provider session, so any type other than Facebook and Google answers false.
  [[nodiscard]] bool signedInAtTheProvider(std::int32_t platform) {
    if (platform == kPlatformFacebook) return host().facebookClient().currentAccessToken().has_value();
    if (platform == kPlatformGooglePlus) return host().googleClient().currentUser().has_value();
    return false;
  }
};

TEST_P(LogoutTest, SignsOutOfTheProviderOnlyWhenAccepted) {
  const LogoutCase& c = GetParam();
  signIn(c.platform);
  // Logout goes by the cached type, so the test is meaningful only if the sign-in has stored it.
  ASSERT_EQ(cachedPlatformType(), std::to_string(c.platform));
  // Both values are copied before Logout, because an accepted logout empties them on the user.
  const std::string userKey = *user()->platformUID();
  const OptString accessToken = user()->accessToken();
  // The service refuses a token that is not one it issued.
  if (!c.accepted) user()->setGameToken(std::string("not-a-live-token"));
  // The sign-in left its didFinishedLogin in the trace. With that gone, waitForTrace(1) waits for
  // the logout's own event.
  trace.clear();

  EXPECT_TRUE(TolvexSDK::Logout());
  EXPECT_TRUE(logHas("[logout] type : " + std::to_string(c.platform)));
  ASSERT_TRUE(waitForTrace(1)) << logText();
  // Gives a second event or request the chance to turn up before the exact counts below.
  settle();
  const auto logouts = sandbox().receivedBodies("/v1/logout.aspx");
  ASSERT_EQ(logouts.size(), 1U);
  EXPECT_EQ(logouts[0]["pUserKey"], userKey);

  if (c.accepted) {
    EXPECT_EQ(trace, std::vector<std::string>{"didFinishedLogout"});
    // Acceptance clears the user, the cached type, the manager's type and the provider session
    // together.
    EXPECT_TRUE(isEmpty(user()->platformUID()));
    EXPECT_TRUE(isEmpty(user()->accessToken()));
    EXPECT_EQ(cachedPlatformType(), "-1");
    EXPECT_EQ(sdk().platformType(), kPlatformNone);
    EXPECT_FALSE(signedInAtTheProvider(c.platform));
  } else {
    EXPECT_EQ(trace, std::vector<std::string>{"didFailedLogout"});
    // A refusal must leave the user as it was before the call, so the saved copies are compared
    // here.
    EXPECT_EQ(user()->platformUID(), userKey);
    EXPECT_EQ(user()->accessToken(), accessToken);
    EXPECT_EQ(cachedPlatformType(), std::to_string(c.platform));
    // Facebook and Google users must still be signed in at the provider.
    EXPECT_EQ(signedInAtTheProvider(c.platform), c.platform != kPlatformGuest);
    // Either line would show that the provider's sign-out had begun although the service refused.
    EXPECT_FALSE(logHas("[logout] finished logout") || logHas("[logout] start to logout"));
  }
}

INSTANTIATE_TEST_SUITE_P(Platforms, LogoutTest,
                         ::testing::Values(LogoutCase{"FacebookAccepted", kPlatformFacebook, true},
                                           LogoutCase{"FacebookRefused", kPlatformFacebook, false},
                                           LogoutCase{"GoogleAccepted", kPlatformGooglePlus, true},
                                           LogoutCase{"GoogleRefused", kPlatformGooglePlus, false},
                                           LogoutCase{"GuestAccepted", kPlatformGuest, true}),
                         testing::CaseName());

// The parameter is the text to cache before Logout; nullopt leaves the cache without an entry.
class LogoutWithoutPlatformTest : public LoginFlowTest,
                                  public ::testing::WithParamInterface<std::optional<std::string>> {};

TEST_P(LogoutWithoutPlatformTest, FailsAtOnceWithoutARequest) {
  if (GetParam()) cachePlatformType(*GetParam());
  EXPECT_TRUE(TolvexSDK::Logout());
  // Checked with no wait in between, so the delegate call has to happen inside Logout itself.
  EXPECT_EQ(trace, std::vector<std::string>{"didFailedLogout"});
  EXPECT_TRUE(logHas("[logout] platform type is none."));
  // A missing entry is logged like a cached "-1".
  EXPECT_TRUE(logHas("[logout] type : " + GetParam().value_or("-1")));
  settle();
  // Still one event after settling: the failure is not reported a second time.
  EXPECT_EQ(trace.size(), 1U);
  EXPECT_FALSE(logHas("[logout] url : "));
  EXPECT_TRUE(sandbox().receivedBodies("/v1/logout.aspx").empty());
}

// "1002" names a real platform type, yet it must fail in the same way as no type at all.
INSTANTIATE_TEST_SUITE_P(Cached, LogoutWithoutPlatformTest,
                         ::testing::Values(std::nullopt, std::optional<std::string>("-1"),
                                           std::optional<std::string>("1002")),
                         [](const auto& param) {
                           // The empty case is tested first because the other branches dereference
                           // the optional. The words stand in for the values since gtest test
                           // names cannot contain a dash, as in "-1".
                           return !param.param ? std::string("Missing")
                                               : *param.param == "-1" ? std::string("None") : std::string("GameCenter");
                         });

using ProviderSignOutTest = LoginFlowTest;

TEST_F(ProviderSignOutTest, AFacebookSignOutEmptiesTheTokenAndMarksTheCacheSignedOut) {
  signInWithFacebook(facebookToken(kFacebookUser));
  ASSERT_FALSE(isEmpty(user()->accessToken()));
  // Called on the provider object directly, not through TolvexSDK::Logout. Clearing the user's
  // token and setting the cached type to "-1" are therefore effects of the provider's sign-out.
  TolvexFacebook::create()->logout();
  EXPECT_TRUE(isEmpty(user()->accessToken()));
  EXPECT_EQ(cachedPlatformType(), "-1");
  EXPECT_FALSE(host().facebookClient().currentAccessToken());
  EXPECT_TRUE(logHas("[clearToken] clear all user token."));
  EXPECT_TRUE(logHas("[logout] finished logout"));
}

}  // namespace
}  // namespace tolvex::flowtest
