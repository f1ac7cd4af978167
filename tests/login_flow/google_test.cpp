// Google sign-in: the client's callbacks, then the login; and sign-ins that
// find no root screen.
#include <gtest/gtest.h>

#include "login_flow_test.h"
#include "case_name.h"

namespace tolvex::flowtest {
namespace {

using headless::SignInOutcome;
using GoogleTest = LoginFlowTest;

// The cached platform type passes through three values here: "1000" is planted first, Login
// replaces it with "-1" while the client is still signing in, and the completed login writes "1".
TEST_F(GoogleTest, SignInSendsProviderFiveWithTheUsersIdentity) {
  cachePlatformType("1000");
  ASSERT_EQ(TolvexSDK::Login(kPlatformGooglePlus), kPlatformGooglePlus);
  ASSERT_TRUE(host().googleClient().hasPendingSignIn());
  EXPECT_EQ(cachedPlatformType(), "-1");
  // Planted after Login has returned, so the empty gender expected below can only come from a
  // clearing that happens once the client answers.
  user()->setGender(std::string("stale"));

  ASSERT_TRUE(host().googleClient().finish(SignInOutcome::success, kGoogleUser));
  ASSERT_TRUE(waitForTrace(1)) << logText();
  EXPECT_EQ(trace, std::vector<std::string>{"didFinishedLogin"});
  const auto logins = sandboxLogins();
  ASSERT_EQ(logins.size(), 1U);
  // The service and the cache number the same platform differently: Google is "5" as provider here
  // and in the record, but "1" in the cached platform type below.
  EXPECT_EQ(logins[0]["pIDP"], "5");
  EXPECT_EQ(logins[0]["pUserId"], kGoogleUser.userID);
  EXPECT_EQ(logins[0]["pEmail"], kGoogleUser.email);

  EXPECT_EQ(user()->provider(), "5");
  EXPECT_EQ(user()->uid(), kGoogleUser.userID);
  EXPECT_EQ(user()->name(), kGoogleUser.name);
  EXPECT_EQ(user()->email(), kGoogleUser.email);
  EXPECT_EQ(user()->accessToken(), kGoogleUser.accessToken);
  EXPECT_EQ(user()->refreshToken(), kGoogleUser.refreshToken);
  EXPECT_EQ(user()->gender(), "") << "the record was cleared before the identity was taken";
  EXPECT_FALSE(isEmpty(user()->platformUID()));
  EXPECT_EQ(cachedPlatformType(), "1");
  EXPECT_EQ(sdk().platformType(), kPlatformGooglePlus);
  EXPECT_EQ(sdk().oldPlatformName(), "Google Plus");
  EXPECT_TRUE(logHas("didSignInForUser - user : "));
}

TEST_F(GoogleTest, AStoredUserStillSignsInAfterItsTokenIsCopiedToTheRecord) {
  signInWithGoogle(kGoogleUser);
  // Makes the record differ from the user the client has stored, so the equality after Login shows
  // that the token was copied back from the client.
  user()->setAccessToken(std::string("replaced"));
  trace.clear();

  ASSERT_EQ(TolvexSDK::Login(kPlatformGooglePlus), kPlatformGooglePlus);
  EXPECT_TRUE(logHas("[login] already logined."));
  EXPECT_EQ(user()->accessToken(), kGoogleUser.accessToken);
  EXPECT_TRUE(host().googleClient().hasPendingSignIn()) << "the client is asked to sign in in every case";
  // Copying the stored token raises no event of its own; the login completes only after the
  // client's answer below.
  EXPECT_TRUE(trace.empty());

  const platform::GoogleUser other{"200000000000000000002", "Other Google Player", "gother@example.test",
                                   "google-access-90d1e2", "google-refresh-44b7aa"};
  // SetUp registers only the tokens of kGoogleUser, so a second identity has to add its own before
  // they can reach the log.
  rememberSecret(other.accessToken);
  rememberSecret(other.refreshToken);
  ASSERT_TRUE(host().googleClient().finish(SignInOutcome::success, other));
  ASSERT_TRUE(waitForTrace(1)) << logText();
  EXPECT_EQ(trace, std::vector<std::string>{"didFinishedLogin"});
  EXPECT_EQ(sandboxLogins().back()["pUserId"], other.userID);
  EXPECT_EQ(user()->accessToken(), other.accessToken);
}

// One way for the client to fail. With beforeStart the client never gets a pending sign-in, and
// the test does not read outcome.
struct GoogleFailure {
  const char* name;
  bool beforeStart;
  SignInOutcome outcome;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const GoogleFailure& failure, std::ostream* os) { *os << failure.name; }

class GoogleFailureTest : public LoginFlowTest, public ::testing::WithParamInterface<GoogleFailure> {};

TEST_P(GoogleFailureTest, OneNoAnswerFailureAndNoLogin) {
  const GoogleFailure& failure = GetParam();
  // Has to be armed before Login, because Login is what asks the client to start.
  if (failure.beforeStart) host().googleClient().failNextDispatch("the sign-in could not start");
  ASSERT_EQ(TolvexSDK::Login(kPlatformGooglePlus), kPlatformGooglePlus);
  if (!failure.beforeStart) {
    ASSERT_TRUE(host().googleClient().finish(failure.outcome, platform::GoogleUser{}));
  }
  EXPECT_FALSE(host().googleClient().hasPendingSignIn());
  // The virtual seconds fire delayed callbacks and settle gives a stray request real time to
  // arrive. Only after both does a single trace entry show that no second failure or late login
  // follows.
  advance(5);
  settle();
  EXPECT_EQ(trace, std::vector<std::string>{"didFailedLogin:-1002"});
  EXPECT_TRUE(sandboxLogins().empty());
  EXPECT_EQ(cachedPlatformType(), "-1");
}

INSTANTIATE_TEST_SUITE_P(Failures, GoogleFailureTest,
                         ::testing::Values(GoogleFailure{"ErrorBeforeStart", true, SignInOutcome::error},
                                           GoogleFailure{"Cancel", false, SignInOutcome::cancel},
                                           GoogleFailure{"Error", false, SignInOutcome::error}),
                         testing::CaseName());

// The parameter is the platform passed to Login, so both clients go through the same checks.
class NoRootScreenTest : public LoginFlowTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(NoRootScreenTest, ASignInWithoutARootScreenDoesNothing) {
  TolvexSDK::setGameRootViewController(nullptr);
  // Starting from "1000" shows that Login writes "-1" even when no client is asked to sign in.
  cachePlatformType("1000");
  // The return value echoes the requested platform; it does not tell whether a sign-in began.
  EXPECT_EQ(TolvexSDK::Login(GetParam()), GetParam());
  advance(5);
  settle();
  EXPECT_FALSE(host().facebookClient().hasPendingSignIn());
  EXPECT_FALSE(host().googleClient().hasPendingSignIn());
  EXPECT_TRUE(trace.empty());
  EXPECT_FALSE(logHas("[getMyProfile]"));
  EXPECT_TRUE(sandboxLogins().empty());
  EXPECT_EQ(cachedPlatformType(), "-1");
}

// Only two values are listed, so whatever is not Facebook is Google. GoogleTest needs these names
// to be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(Providers, NoRootScreenTest, ::testing::Values(kPlatformFacebook, kPlatformGooglePlus),
                         [](const auto& param) { return param.param == kPlatformFacebook ? "Facebook" : "Google"; });

}  // namespace
}  // namespace tolvex::flowtest
