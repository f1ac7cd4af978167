// Check-only and link logins, restoring the snapshot, and the account-link
// flow through the SDK's calls.
#include <gtest/gtest.h>

#include "local_servers.h"
#include "login_flow_test.h"
#include "case_name.h"

namespace tolvex::flowtest {
namespace {

using headless::SignInOutcome;

// One scripted answer of the service and the state it must leave behind. An empty platformUID
// stands for a record without one, since the test compares through textOrEmpty.
struct CheckOnlyAnswer {
  const char* name;
  testing::ScriptedServer::Answer answer;
  const char* event;
  bool linked;
  const char* platformUID;
};
void PrintTo(const CheckOnlyAnswer& c, std::ostream* os) { *os << c.name; }

class CheckOnlyAnswerTest : public LoginFlowTest, public ::testing::WithParamInterface<CheckOnlyAnswer> {};

TEST_P(CheckOnlyAnswerTest, AnswerSetsIsLinkedFromTheUserKey) {
  const CheckOnlyAnswer& c = GetParam();
  // The script gives the same answer to whatever request arrives. Capturing the parameter by
  // reference is fine because GoogleTest keeps it alive for the whole test.
  testing::ScriptedServer service([&c](const testing::ReceivedRequest&) { return c.answer; });
  useServiceURL(service.baseURL());
  const auto snapshot = sdk().userInfoBefore();
  // Set to the opposite of what most cases expect, so a false result must have been written by the
  // login and cannot be a leftover default.
  user()->setIsLinked(true);

  ASSERT_EQ(TolvexSDK::LoginForLink(kPlatformGuest, true), kPlatformGuest);
  ASSERT_TRUE(waitForTrace(1)) << logText();
  // A second event or request would come after the first one; this pause lets it show up in the
  // exact comparisons below.
  settle();
  EXPECT_EQ(trace, std::vector<std::string>{c.event});
  EXPECT_EQ(user()->isLinked(), c.linked);
  EXPECT_EQ(textOrEmpty(user()->platformUID()), c.platformUID);
  EXPECT_EQ(sdk().userInfoBefore(), snapshot) << "a check-only login takes no snapshot";

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1U);
  const auto body = nlohmann::json::parse(requests[0].body);
  EXPECT_EQ(body["pCheckAcc"], "1");
  // A check-only request carries pCheckAcc and neither of the two link fields; the link request in
  // the last test of this file is the reverse.
  EXPECT_FALSE(body.contains("pIsLink") || body.contains("pCurrUserKey"));
}

// NoAccount and Account differ only in the user key: "" leaves the record unlinked, "U-7" links it
// and becomes the platformUID. Code500 shows that a key alone is not enough, as "U-500" is not
// taken over. HTTP 500 with a JSON body still finishes, while HTTP 200 with plain text fails.
INSTANTIATE_TEST_SUITE_P(
    Answers, CheckOnlyAnswerTest,
    ::testing::Values(
        // The completion cleared the record before the event: nothing is linked.
        CheckOnlyAnswer{"Code500", {200, R"({"code": 500, "userkey": "U-500"})"}, "didFinishedLoginForLink", false, ""},
        CheckOnlyAnswer{"HttpError", {500, R"({"code": "500"})"}, "didFinishedLoginForLink", false, ""},
        CheckOnlyAnswer{"NoAccount", {200, R"({"code": 200, "userkey": ""})"}, "didFinishedLoginForLink", false, ""},
        CheckOnlyAnswer{"Account", {200, R"({"code": 200, "userkey": "U-7"})"}, "didFinishedLoginForLink", true, "U-7"},
        // Without an answer the failure comes first, check-only or not.
        CheckOnlyAnswer{"NotJson", {200, "busy", "text/plain"}, "didFailedLogin:-1002", false, ""}),
    testing::CaseName());

using LinkFlowTest = LoginFlowTest;

TEST_F(LinkFlowTest, RestoreAfterACheckOnlyLoginPutsBackTheLastOrdinaryLogin) {
  signInAsGuest();
  // Key and token are kept as copies, because the check-only login below clears and refills the
  // record they come from.
  const std::string guestKey = *user()->platformUID();
  const OptString guestToken = user()->gameToken();
  trace.clear();

  ASSERT_EQ(TolvexSDK::LoginForLink(kPlatformGooglePlus, true), kPlatformGooglePlus);
  ASSERT_TRUE(host().googleClient().finish(SignInOutcome::success, kGoogleUser));
  ASSERT_TRUE(waitForTrace(1)) << logText();
  ASSERT_EQ(trace, std::vector<std::string>{"didFinishedLoginForLink"});
  EXPECT_FALSE(user()->isLinked()) << "a new Google identity has no account";
  // The check has moved both the record and the cache over to Google; this is the state
  // RestoreLogin has to undo.
  EXPECT_EQ(user()->provider(), "5");
  EXPECT_EQ(cachedPlatformType(), "1");
  trace.clear();

  // Holding the pointer keeps the checked record alive, so the inequality below cannot be spoiled
  // by a new record reusing its address.
  const auto checked = user();
  TolvexSDK::RestoreLogin();
  EXPECT_NE(user(), checked);
  EXPECT_NE(user(), sdk().userInfoBefore()) << "the restored record is a copy of the snapshot";
  EXPECT_EQ(user()->platformUID(), guestKey);
  EXPECT_EQ(user()->gameToken(), guestToken);
  EXPECT_EQ(user()->provider(), "1");
  EXPECT_FALSE(user()->cachedProvider().has_value());
  EXPECT_EQ(sdk().oldPlatformName(), "Not yet logined.");
  // Guest is "1000" in the cache but "1" as provider, while "1" in the cache means Google, so the
  // two values must not be swapped.
  EXPECT_EQ(cachedPlatformType(), "1000");
  EXPECT_EQ(sdk().platformType(), kPlatformGuest);
  EXPECT_TRUE(logHas("[RestoreLogin] platformType : 1000"));

  // RestoreLogin itself asks for the account link status, and the answer arrives only while the
  // loop is pumped.
  ASSERT_TRUE(waitForTrace(1)) << logText();
  EXPECT_EQ(trace, std::vector<std::string>{"didFinishedGetAccountLinkStatus"});
  const auto statuses = sandbox().receivedBodies("/data/auth/authState.aspx");
  ASSERT_EQ(statuses.size(), 1U);
  EXPECT_EQ(statuses[0]["pUserKey"], guestKey);
  // The two logins are the guest's and the check-only one.
  EXPECT_EQ(sandboxLogins().size(), 2U) << "restoring signs nobody in again";
}

TEST_F(LinkFlowTest, RestoreBeforeAnyLoginChangesNothing) {
  // Restoring the blank snapshot would cache a guest sign-in the player never chose.
  const auto current = user();
  const std::optional<std::string> cachedBefore = cachedPlatformType();
  TolvexSDK::RestoreLogin();
  // Compares pointers: the record must be the same object, not an equal copy.
  EXPECT_EQ(user(), current);
  EXPECT_EQ(cachedPlatformType(), cachedBefore);
  EXPECT_EQ(sdk().platformType(), kPlatformNone);
  EXPECT_EQ(TolvexSDK::Login(kLoginAutomatic), kPlatformNone) << "the automatic login has no platform to use";
  // Gives a wrongly sent login or status request time to reach the sandbox before the empty lists
  // are checked.
  settle();
  EXPECT_TRUE(trace.empty());
  EXPECT_TRUE(sandboxLogins().empty());
}

// Walks one account through check, link, status and a second check. After the Facebook sign-in the
// trace is not cleared again, so indexes 0 to 3 follow these four steps.
TEST_F(LinkFlowTest, ASecondIdentityIsCheckedThenLinkedToTheFirstAccount) {
  signInWithFacebook(facebookToken(kFacebookUser));
  const std::string accountKey = *user()->platformUID();
  trace.clear();

  // Check only: the Google identity belongs to no account yet.
  ASSERT_EQ(TolvexSDK::LoginForLink(kPlatformGooglePlus, true), kPlatformGooglePlus);
  ASSERT_TRUE(host().googleClient().finish(SignInOutcome::success, kGoogleUser));
  ASSERT_TRUE(waitForTrace(1)) << logText();
  ASSERT_EQ(trace, std::vector<std::string>{"didFinishedLoginForLink"});
  EXPECT_FALSE(user()->isLinked());
  // This key, kept aside while the record was refilled for Google, is the one the link request
  // sends as pCurrUserKey.
  EXPECT_EQ(user()->cachedPlatformUID(), accountKey) << "the account to link to survives the sign-in";
  EXPECT_EQ(sdk().platformType(), kPlatformGooglePlus);

  // Link it, as the dialog's "yes" does.
  ASSERT_EQ(TolvexSDK::LoginForLink(sdk().platformType(), false), kPlatformGooglePlus);
  // Linking runs the whole Google sign-in a second time, so the client has to be answered again
  // with the same identity.
  ASSERT_TRUE(host().googleClient().finish(SignInOutcome::success, kGoogleUser));
  ASSERT_TRUE(waitForTrace(2)) << logText();
  // A link login ends in the ordinary login event; didFinishedLoginForLink belongs to the
  // check-only call.
  EXPECT_EQ(trace[1], "didFinishedLogin");
  EXPECT_EQ(user()->platformUID(), accountKey);
  EXPECT_EQ(user()->cachedProvider(), "5");
  EXPECT_EQ(sdk().oldPlatformName(), "Google Plus");

  const auto logins = sandboxLogins();
  // Index 0 is the Facebook login, 1 the check and 2 the link.
  ASSERT_EQ(logins.size(), 3U);
  EXPECT_EQ(logins[1]["pCheckAcc"], "1");
  EXPECT_EQ(logins[1]["pIDP"], "5");
  EXPECT_EQ(logins[2]["pIsLink"], "1");
  EXPECT_EQ(logins[2]["pCurrUserKey"], accountKey);
  EXPECT_FALSE(logins[2].contains("pCheckAcc"));

  // One status answer fills in both identities, which shows that they now hang on the same
  // account.
  TolvexSDK::GetAccountLinkStatus();
  ASSERT_TRUE(waitForTrace(3)) << logText();
  EXPECT_EQ(trace[2], "didFinishedGetAccountLinkStatus");
  EXPECT_EQ(user()->facebookID(), kFacebookUser);
  EXPECT_EQ(user()->facebookEmail(), "player@example.test");
  EXPECT_EQ(user()->googlePlusID(), kGoogleUser.userID);
  EXPECT_EQ(user()->googlePlusEmail(), kGoogleUser.email);

  // Checked again, the Google identity now has the account.
  ASSERT_EQ(TolvexSDK::LoginForLink(kPlatformGooglePlus, true), kPlatformGooglePlus);
  ASSERT_TRUE(host().googleClient().finish(SignInOutcome::success, kGoogleUser));
  ASSERT_TRUE(waitForTrace(4)) << logText();
  EXPECT_EQ(trace[3], "didFinishedLoginForLink");
  // The same call with the same identity gave false before the link. Now it gives true, with the
  // key that the Facebook sign-in received.
  EXPECT_TRUE(user()->isLinked());
  EXPECT_EQ(user()->platformUID(), accountKey);
}

}  // namespace
}  // namespace tolvex::flowtest
