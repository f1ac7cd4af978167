// Scheduling a login: the push-token wait, the automatic login, platform
// types the flow does not sign in with, and the guest sign-in end to end.
#include <gtest/gtest.h>

#include "login_flow_test.h"
#include "case_name.h"
#include "tolvex/platform/reachability.h"

namespace tolvex::flowtest {
namespace {

using ScheduleTest = LoginFlowTest;

// The push token registered in SetUp is what spares this login the two-second wait.
TEST_F(ScheduleTest, GuestLoginWithAPushTokenIsSentAtOnceAndSignsIn) {
  // Any value other than "-1" will do: it lets the check after Login tell a reset from an
  // untouched cache.
  cachePlatformType("0");
  ASSERT_EQ(TolvexSDK::Login(kPlatformGuest), kPlatformGuest);
  // Sent inside the call: no clock movement needed.
  EXPECT_TRUE(logHas("[login] url : ")) << logText();
  EXPECT_FALSE(logHas("[login] pushToken is null."));
  EXPECT_FALSE(logHas("[login] isAuto"));
  // Read before the answer is pumped in, so it shows the state between the reset and the "1000"
  // that a successful guest login stores.
  EXPECT_EQ(cachedPlatformType(), "-1") << "a login resets the platform type before it starts";

  ASSERT_TRUE(waitForTrace(1)) << logText();
  EXPECT_EQ(trace, std::vector<std::string>{"didFinishedLogin"});
  const auto logins = sandboxLogins();
  ASSERT_EQ(logins.size(), 1U);
  // The request carries "1" for a guest, while the cache holds the SDK's own type, "1000".
  EXPECT_EQ(logins[0]["pIDP"], "1");
  EXPECT_EQ(logins[0]["pPushKey"], kPushTokenHex);
  EXPECT_FALSE(logins[0].contains("pCheckAcc") || logins[0].contains("pIsLink"));

  EXPECT_FALSE(isEmpty(user()->platformUID()));
  EXPECT_EQ(user()->cachedPlatformUID(), user()->platformUID());
  EXPECT_EQ(user()->cachedProvider(), "1");
  EXPECT_EQ(sdk().oldPlatformName(), "Guest");
  EXPECT_EQ(cachedPlatformType(), "1000");
  EXPECT_EQ(sdk().platformType(), kPlatformGuest);
}

// The clock is moved in two steps around the limit: 1.9 seconds, when nothing may be sent, then
// 0.1 more to reach 2.0, when the request must go out.
TEST_F(ScheduleTest, LoginWithoutAPushTokenWaitsTwoSecondsOnceThenGoesWithoutIt) {
  user()->setPushToken(std::nullopt);
  ASSERT_EQ(TolvexSDK::Login(kPlatformGuest), kPlatformGuest);
  EXPECT_TRUE(logHas("[login] pushToken is null."));
  // The guest type was asked for explicitly, but a login that has to wait is logged as automatic
  // too.
  EXPECT_TRUE(logHas("[login] isAuto : 1"));

  advance(1.9);
  settle();
  EXPECT_FALSE(logHas("[login] url : ")) << "sent before the two seconds were up";
  EXPECT_TRUE(sandboxLogins().empty());
  EXPECT_TRUE(trace.empty());

  advance(0.1);
  // The request is logged as soon as the clock reaches the limit, before anything waits for the
  // answer.
  EXPECT_EQ(logCount("[login] url : "), 1);
  ASSERT_TRUE(waitForTrace(1)) << logText();
  EXPECT_EQ(trace, std::vector<std::string>{"didFinishedLogin"});
  const auto logins = sandboxLogins();
  ASSERT_EQ(logins.size(), 1U) << "the wait is not repeated";
  EXPECT_FALSE(logins[0].contains("pPushKey"));
  // Ten more seconds would leave room for several further two-second waits, so a repeated login
  // would show up as a second request.
  advance(10);
  settle();
  EXPECT_EQ(sandboxLogins().size(), 1U);
}

// What is cached before an automatic login, the type Login must return for it, and whether a
// sign-in follows once the wait is over.
struct AutomaticCase {
  const char* name;
  std::optional<std::string> cached;
  std::int32_t expectedType;
  bool signsIn;
};
void PrintTo(const AutomaticCase& c, std::ostream* os) { *os << c.name; }

class AutomaticLoginTest : public LoginFlowTest, public ::testing::WithParamInterface<AutomaticCase> {};

TEST_P(AutomaticLoginTest, UsesTheCachedTypeAfterTwoSeconds) {
  const AutomaticCase& c = GetParam();
  if (c.cached) cachePlatformType(*c.cached);
  // Login returns the type it resolved from the cache, not kLoginAutomatic. A missing entry and
  // "-1" both resolve to kPlatformNone.
  ASSERT_EQ(TolvexSDK::Login(kLoginAutomatic), c.expectedType);
  EXPECT_TRUE(logHas("[login] type : " + std::to_string(c.expectedType)));
  // Automatic even with the push token present.
  EXPECT_TRUE(logHas("[login] isAuto : 1"));
  // An explicit login resets the cached type to "-1"; an automatic one must leave it alone. The
  // comparison covers the missing entry as well, where both sides are nullopt.
  EXPECT_EQ(cachedPlatformType(), c.cached);

  advance(1.9);
  EXPECT_FALSE(logHas("[login] url : "));
  advance(0.1);
  if (c.signsIn) {
    ASSERT_TRUE(waitForTrace(1)) << logText();
    EXPECT_EQ(trace, std::vector<std::string>{"didFinishedLogin"});
    ASSERT_EQ(sandboxLogins().size(), 1U);
    EXPECT_EQ(sandboxLogins()[0]["pIDP"], "1");
    EXPECT_EQ(cachedPlatformType(), "1000");
  } else {
    // Runs well past the moment the login was due, so a late request, event or provider sign-in
    // would be seen.
    advance(5);
    settle();
    EXPECT_TRUE(trace.empty());
    EXPECT_FALSE(logHas("[login] url : "));
    EXPECT_TRUE(sandboxLogins().empty());
    EXPECT_FALSE(host().facebookClient().hasPendingSignIn() || host().googleClient().hasPendingSignIn());
    EXPECT_EQ(cachedPlatformType(), c.cached);
  }
}

// GameCenter is returned as its own type but does not sign in. None and Missing return the same
// type and differ in what the cache must still hold afterwards.
INSTANTIATE_TEST_SUITE_P(
    Cached, AutomaticLoginTest,
    ::testing::Values(AutomaticCase{"Guest", std::string("1000"), kPlatformGuest, true},
                      AutomaticCase{"None", std::string("-1"), kPlatformNone, false},
                      AutomaticCase{"Missing", std::nullopt, kPlatformNone, false},
                      AutomaticCase{"GameCenter", std::string("1002"), kPlatformGameCenter, false}),
    testing::CaseName());

TEST_F(ScheduleTest, GameCenterResetsThePlatformTypeAndDoesNothingElse) {
  cachePlatformType("0");
  // The manager's type and the cached one are both set to something other than none, so each reset
  // can be observed.
  sdk().setPlatformType(kPlatformFacebook);
  EXPECT_EQ(TolvexSDK::Login(kPlatformGameCenter), kPlatformGameCenter);
  EXPECT_EQ(cachedPlatformType(), "-1");
  EXPECT_EQ(sdk().platformType(), kPlatformNone);
  // Longer than the two-second wait, so a login that had merely been scheduled would have run by
  // now.
  advance(5);
  settle();
  EXPECT_TRUE(trace.empty());
  EXPECT_TRUE(sandboxLogins().empty());
}

TEST_F(ScheduleTest, WithoutNetworkTheGuestLoginFailsAtOnceWithoutARequest) {
  host().setReachabilityStatus(platform::kNotReachable);
  EXPECT_EQ(TolvexSDK::Login(kPlatformGuest), kPlatformGuest);
  // No pumping comes before this check: the failure has to reach the delegate inside the Login
  // call.
  EXPECT_EQ(trace, std::vector<std::string>{"didFailedLogin:-1000"});
  EXPECT_TRUE(logHas("[login] Network is not connected."));
  settle();
  EXPECT_TRUE(sandboxLogins().empty());
  EXPECT_EQ(trace.size(), 1U) << "didNotConnectedNetwork is never raised";
  EXPECT_EQ(cachedPlatformType(), "-1");
}

TEST_F(ScheduleTest, FailureCodeReachesTheDelegateAndLogsOnlyIfTaken) {
  // The sandbox knows no game 777: it answers 404.
  TolvexSDK::initSDK("777", kServiceModeAlpha, host().rootScreen(), nullptr);
  // A leftover key gives the failed login something to clear; without it the emptiness check below
  // would prove nothing.
  user()->setPlatformUID(std::string("stale-key"));
  ASSERT_EQ(TolvexSDK::Login(kPlatformGuest), kPlatformGuest);
  ASSERT_TRUE(waitForTrace(1)) << logText();
  EXPECT_EQ(trace, std::vector<std::string>{"didFailedLogin:404"});
  EXPECT_EQ(logCount("[excuteLoginEvent] failed login : 404"), 1);
  EXPECT_TRUE(isEmpty(user()->platformUID()));
  EXPECT_EQ(cachedPlatformType(), "-1");

  // A delegate with an empty didFailedLogin does not implement it.
  auto partial = std::make_shared<TolvexSDKDelegate>();
  int finished = 0;
  // Only didFinishedLogin is set, so a failure has no callback to go to.
  partial->didFinishedLogin = [&finished] { ++finished; };
  TolvexSDK::setDelgate(partial);
  ASSERT_EQ(TolvexSDK::Login(kPlatformGuest), kPlatformGuest);
  // This delegate does not write to the trace, so the wait goes by the request and the log
  // instead. Both counts are 2 because the first login already added one to each.
  ASSERT_TRUE(pumpUntil([&] { return sandboxLogins().size() == 2 && logCount("[excuteLoginEvent] code : 404") == 2; }))
      << logText();
  settle();
  // The count stays at 1: the second failure logged its code, but the "failed login" line is
  // written only when a delegate takes the call.
  EXPECT_EQ(logCount("[excuteLoginEvent] failed login : 404"), 1);
  EXPECT_EQ(finished, 0);
  // The one entry is the first login's failure, recorded before the delegate was replaced.
  EXPECT_EQ(trace.size(), 1U);
}

}  // namespace
}  // namespace tolvex::flowtest
