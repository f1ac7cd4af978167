// Facebook sign-in: the sign-in client, the Graph profile, then the login.
#include <gtest/gtest.h>

#include "local_servers.h"
#include "login_flow_test.h"
#include "case_name.h"

namespace tolvex::flowtest {
namespace {

using headless::SignInOutcome;
using FacebookTest = LoginFlowTest;

// Follows one sign-in through its stages: pending at the client, token accepted, profile
// requested, login sent, record filled. The old key and platform type are planted first so that
// their clearing can be seen.
TEST_F(FacebookTest, SignInReadsTheGraphProfileThenSignsInAsProviderThree) {
  const std::string token = facebookToken(kFacebookUser);
  cachePlatformType("1000");
  user()->setPlatformUID(std::string("stale-key"));
  ASSERT_EQ(TolvexSDK::Login(kPlatformFacebook), kPlatformFacebook);
  EXPECT_EQ(cachedPlatformType(), "-1") << "reset before the sign-in starts";
  ASSERT_TRUE(host().facebookClient().hasPendingSignIn());
  EXPECT_EQ(host().facebookClient().pendingPermissions(),
            (std::vector<std::string>{"public_profile", "email", "user_location", "user_photos"}));

  ASSERT_TRUE(host().facebookClient().finish(SignInOutcome::success, token));
  // A fresh sign-in starts from a cleared record holding only the new token.
  EXPECT_TRUE(isEmpty(user()->platformUID()));
  // Checked without pumping in between: the token is stored and the profile request begun inside
  // finish() itself.
  EXPECT_EQ(user()->accessToken(), token);
  EXPECT_TRUE(logHas("[getMyProfile] start to request my profile."));

  ASSERT_TRUE(waitForTrace(1)) << logText();
  EXPECT_EQ(trace, std::vector<std::string>{"didFinishedLogin"});
  const auto logins = sandboxLogins();
  ASSERT_EQ(logins.size(), 1U);
  // The login carries the provider, id and email obtained from the profile, as the sandbox
  // received them.
  EXPECT_EQ(logins[0]["pIDP"], "3");
  EXPECT_EQ(logins[0]["pUserId"], kFacebookUser);
  EXPECT_EQ(logins[0]["pEmail"], "player@example.test");
  EXPECT_EQ(user()->uid(), kFacebookUser);
  EXPECT_EQ(user()->name(), "Test Player");
  EXPECT_EQ(user()->gender(), "female");
  EXPECT_EQ(user()->provider(), "3");
  EXPECT_EQ(user()->accessToken(), token);
  EXPECT_FALSE(isEmpty(user()->platformUID()));
  EXPECT_EQ(cachedPlatformType(), "0");
  EXPECT_EQ(sdk().platformType(), kPlatformFacebook);
  EXPECT_EQ(sdk().oldPlatformName(), "Facebook");
}

class FacebookSignInFailureTest : public LoginFlowTest, public ::testing::WithParamInterface<SignInOutcome> {};

// Cancelling and failing are treated alike: one failure event with the same code, and the flow
// stops before the profile request.
TEST_P(FacebookSignInFailureTest, FailsOnceWithoutProfileOrLogin) {
  cachePlatformType("1000");
  ASSERT_EQ(TolvexSDK::Login(kPlatformFacebook), kPlatformFacebook);
  ASSERT_TRUE(host().facebookClient().finish(GetParam(), ""));
  // No pumping before this check, so the event must come from within finish(). Settling afterwards
  // gives a second event or a stray login time to show itself.
  EXPECT_EQ(trace, std::vector<std::string>{"didFailedLogin:-1002"});
  settle();
  EXPECT_EQ(trace.size(), 1U);
  EXPECT_FALSE(logHas("[getMyProfile]"));
  EXPECT_TRUE(sandboxLogins().empty());
  EXPECT_EQ(cachedPlatformType(), "-1");
}

INSTANTIATE_TEST_SUITE_P(Outcomes, FacebookSignInFailureTest,
                         ::testing::Values(SignInOutcome::cancel, SignInOutcome::error),
                         [](const auto& param) { return param.param == SignInOutcome::cancel ? "Cancel" : "Error"; });

// With a token already in the record, Login goes straight to the profile request and keeps the
// record, unlike a fresh sign-in, which clears it.
TEST_F(FacebookTest, AnExistingTokenSkipsTheSignInAndAsksGraphAtOnce) {
  const std::string token = facebookToken(kFacebookUser);
  signInWithFacebook(token);
  const OptString firstKey = user()->platformUID();
  // A marker the Graph profile is not needed for: were the record cleared on the second login, it
  // would be gone when checked below.
  user()->setFacebookID(std::string("kept"));
  trace.clear();
  // The first sign-in has already logged such a request, so the check is for one more than this
  // count, not for mere presence. It is made before any pumping, which shows that Login itself
  // starts the request.
  const int graphRequests = logCount("[sendAsyncRequest] request : <GET ");

  ASSERT_EQ(TolvexSDK::Login(kPlatformFacebook), kPlatformFacebook);
  EXPECT_FALSE(host().facebookClient().hasPendingSignIn());
  EXPECT_TRUE(logHas("[login] already logined."));
  EXPECT_EQ(logCount("[sendAsyncRequest] request : <GET "), graphRequests + 1);
  EXPECT_EQ(user()->platformUID(), firstKey);
  EXPECT_EQ(user()->facebookID(), "kept");
  EXPECT_EQ(user()->accessToken(), token);

  ASSERT_TRUE(waitForTrace(1)) << logText();
  EXPECT_EQ(trace, std::vector<std::string>{"didFinishedLogin"});
  const auto logins = sandboxLogins();
  ASSERT_EQ(logins.size(), 2U);
  EXPECT_EQ(logins[1]["pUserId"], kFacebookUser);
  EXPECT_EQ(user()->platformUID(), firstKey) << "the same identity signs in to the same account";
}

TEST_F(FacebookTest, AProfileWithoutEmailSendsNoEmail) {
  signInWithFacebook(facebookToken(kFacebookUserWithoutEmail));
  const auto logins = sandboxLogins();
  ASSERT_EQ(logins.size(), 1U);
  EXPECT_EQ(logins[0]["pUserId"], kFacebookUserWithoutEmail);
  // The field has to be absent, not present with an empty text; the same goes for the record's
  // JSON below.
  EXPECT_FALSE(logins[0].contains("pEmail"));
  EXPECT_FALSE(user()->email().has_value());
  EXPECT_EQ(user()->toJSONString().find("\"email\""), std::string::npos);
}

// Graph answers that name nobody. The login must not go out for whatever
// identity the record still holds.
struct GraphFailure {
  const char* name;
  int status;  // 0: nothing listens; -1: the sandbox's own Graph
  const char* body;
  const char* contentType;
};
// GoogleTest finds this by name and prints the case's name in its messages, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const GraphFailure& failure, std::ostream* os) { *os << failure.name; }

class GraphFailureTest : public LoginFlowTest, public ::testing::WithParamInterface<GraphFailure> {
 protected:
  // Both ways into the profile request end in exactly one -1002 and no login.
  void expectOneNoAnswerFailureAndNoLogin(const char* way) {
    // Both calls run the same checks, so the way is added to any failure message to tell them
    // apart.
    SCOPED_TRACE(way);
    ASSERT_TRUE(waitForTrace(1)) << logText();
    // One event has arrived by now; settling lets a second failure or a late login turn up before
    // the checks that rule them out.
    settle();
    EXPECT_EQ(trace, std::vector<std::string>{"didFailedLogin:-1002"});
    EXPECT_FALSE(logHas("[login] url : "));
    EXPECT_TRUE(sandboxLogins().empty());
    EXPECT_EQ(cachedPlatformType(), "-1");
    // Emptied for the next call, whose wait for one event would otherwise be met at once by the
    // old one.
    trace.clear();
  }
};

TEST_P(GraphFailureTest, OneNoAnswerFailureAndNoLogin) {
  const GraphFailure& failure = GetParam();
  std::unique_ptr<testing::ScriptedServer> graph;
  // A status of -1 takes neither branch: the Graph address stays as the fixture set it and no
  // scripted server is created.
  if (failure.status == 0) {
    useGraphURL("http://127.0.0.1:" + std::to_string(testing::refusingPort()));
  } else if (failure.status > 0) {
    // The case is captured by value, so the handler holds its own copy of the status and the text
    // pointers.
    graph = std::make_unique<testing::ScriptedServer>([failure](const testing::ReceivedRequest&) {
      return testing::ScriptedServer::Answer{failure.status, failure.body, failure.contentType};
    });
    useGraphURL(graph->baseURL());
  }
  const std::string token = "fb-token-7e51c0";
  rememberSecret(token);

  ASSERT_EQ(TolvexSDK::Login(kPlatformFacebook), kPlatformFacebook);
  ASSERT_TRUE(host().facebookClient().finish(SignInOutcome::success, token));
  expectOneNoAnswerFailureAndNoLogin("fresh sign-in");

  // With the token kept, the record is not cleared: it still names someone.
  user()->setUid(std::string(kFacebookUser));
  // These give the record a complete identity, so a login wrongly sent after the failed profile
  // request would have someone to name and would show up in the sandbox.
  user()->setProvider(std::string("3"));
  user()->setEmail(std::string("player@example.test"));
  ASSERT_EQ(TolvexSDK::Login(kPlatformFacebook), kPlatformFacebook);
  EXPECT_FALSE(host().facebookClient().hasPendingSignIn());
  expectOneNoAnswerFailureAndNoLogin("existing token");
  // Only a scripted server can be asked what it received. It must have seen two requests, one from
  // the fresh sign-in and one from the existing token.
  if (graph) {
    const auto requests = graph->requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/me") << requests[0].path;
    // Searching backwards from position 0 can match at the very start alone, so this tests for a
    // prefix; the token may stand anywhere after it.
    EXPECT_EQ(requests[0].query.rfind("fields=name,email,", 0), 0U) << requests[0].query;
    EXPECT_NE(requests[0].query.find("&access_token=" + token), std::string::npos) << requests[0].query;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, GraphFailureTest,
    ::testing::Values(GraphFailure{"ServerDown", 0, "", ""},
                      GraphFailure{"NotJson", 200, "<html>profile</html>", "text/html"},
                      // The sandbox's Graph answers an unknown token with an error object.
                      GraphFailure{"SandboxErrorObject", -1, "", ""},
                      GraphFailure{"ObjectWithoutId", 200, R"({"name": "Nobody", "email": "n@example.test"})",
                                   "application/json"},
                      GraphFailure{"NotAnObject", 200, R"(["1000000001"])", "application/json"},
                      GraphFailure{"EmptyBody", 200, "", "application/json"}),
    testing::CaseName());

}  // namespace
}  // namespace tolvex::flowtest
