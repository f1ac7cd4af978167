// What each account request reports for answers the sandbox never gives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/TolvexPlatformAPI.h"
#include "case_name.h"
#include "tolvex/TolvexSDK.h"
#include "local_servers.h"
#include "net/TolvexNetwork.h"
#include "sdk_fixture.h"
#include "util/TolvexLog.h"

namespace tolvex::testing {
namespace {

// Sends login, logout and account status to local servers that answer oddly, refuse or stay
// silent, and checks what each request reports and what it leaves in the user record. A Situation
// row joins one transport and one answer to the traces expected from the three requests. SetUp
// turns the row into a base URL, builds the SDK on it and fills the record with known earlier
// values; run() then makes the request, and each test compares the trace and the record. A change
// in the record is therefore visible as a departure from those earlier values.
enum class Transport { answers, refuses, neverAnswers, emptyBaseURL };

using Trace = std::vector<std::string>;

// One way a request can go, and what each of the three requests then reports.
struct Situation {
  const char* name;
  Transport transport;
  // Used by the scripted server alone; rows with another transport leave it at 0.
  int status;
  std::string body;
  Trace login;
  Trace logout;
  Trace accountStatus;
};

const Trace kLoginSucceeded{"completion:true", "didFinishedLogin"};
// Without an answer the event comes before the completion, the reverse of a login that got one.
const Trace kLoginNoAnswer{"didFailedLogin:-1002", "completion:false"};
const Trace kLogoutSucceeded{"didFinishedLogout", "completion:true"};
// The logout event carries no code, so a refused logout and an unanswered one look alike.
const Trace kLogoutFailed{"didFailedLogout", "completion:false"};
// A decoded answer is enough here: even code 503 or a missing code counts as answered.
const Trace kStatusAnswered{"didFinishedGetAccountLinkStatus", "completion:true"};
// No delegate event is raised in this case, so the completion is the sole report.
const Trace kStatusNoAnswer{"completion:false"};

// For an answer whose code is not 200: loginFailed(503) gives "completion:false", then
// "didFailedLogin:503".
Trace loginFailed(int code) { return {"completion:false", "didFailedLogin:" + std::to_string(code)}; }

// The success answers carry a user key and a game token for the login to take.
const std::vector<Situation> kSituations{
    {"NotJson", Transport::answers, 200, "<html>maintenance</html>", kLoginNoAnswer, kLogoutFailed, kStatusNoAnswer},
    {"EmptyBody", Transport::answers, 200, "", kLoginNoAnswer, kLogoutFailed, kStatusNoAnswer},
    {"ServerErrorWithCode200", Transport::answers, 500, R"({"code":200,"userkey":"K-1","linktoken":"T-secret"})",
     kLoginSucceeded, kLogoutSucceeded, kStatusAnswered},
    {"CodeAsText200", Transport::answers, 200, R"({"code":"200","userkey":"K-1","linktoken":"T-secret"})",
     kLoginSucceeded, kLogoutSucceeded, kStatusAnswered},
    {"CodeAsLetters", Transport::answers, 200, R"({"code":"abc","userkey":"K-1","linktoken":"T-secret"})",
     loginFailed(0), kLogoutFailed, kStatusAnswered},
    {"CodeMissing", Transport::answers, 200, R"({"userkey":"K-1","linktoken":"T-secret"})", loginFailed(0),
     kLogoutFailed, kStatusAnswered},
    {"CodeFailure", Transport::answers, 200, R"({"code":503})", loginFailed(503), kLogoutFailed, kStatusAnswered},
    {"ArrayWhereObjectExpected", Transport::answers, 200, R"([{"code":200,"userkey":"K-1"}])", loginFailed(0),
     kLogoutFailed, kStatusAnswered},
    {"ConnectionRefused", Transport::refuses, 0, "", kLoginNoAnswer, kLogoutFailed, kStatusNoAnswer},
    {"NeverAnswers", Transport::neverAnswers, 0, "", kLoginNoAnswer, kLogoutFailed, kStatusNoAnswer},
    {"EmptyBaseURL", Transport::emptyBaseURL, 0, "", kLoginNoAnswer, kLogoutFailed, kStatusNoAnswer},
};

class AccountFailureTest : public ::testing::TestWithParam<Situation> {
 protected:
  void SetUp() override {
    const Situation& situation = GetParam();
    std::string baseURL = server.baseURL();
    // The address must be settled before the fixture is built, since it goes in through the
    // options.
    if (situation.transport == Transport::refuses) baseURL = "http://127.0.0.1:" + std::to_string(refusingPort());
    if (situation.transport == Transport::neverAnswers) baseURL = silent.baseURL();
    env = std::make_unique<SdkFixture>(SdkFixture::Options{.baseURL = baseURL});
    // The fixture was given the scripted server's address, so this row depends on the mode set
    // afterwards to take it away.
    if (situation.transport == Transport::emptyBaseURL) TolvexSDK::setServiceMode(5);
    // Keeps the silent server's rows short, as they end by running into this limit.
    TolvexNetwork::setTimeoutForTesting(0.3);

    user = TolvexSDK::getUser();
    user->setProvider("1");
    user->setPlatformUID("K-before");
    user->setGameToken("T-before");
    user->setFacebookID("fb-before");
    // Registers both the token the answers carry and the one already in the record, so that run()
    // can check the log for either.
    env->rememberSecret("T-secret");
    env->rememberSecret("T-before");
  }

  void run(void (*request)(TolvexPlatformAPI::Completion)) {
    ASSERT_TRUE(env->complete(request));
    env->expectLogHidesSecrets();
  }

  // Tells whether a server replied, not whether the reply could be decoded: the NotJson and
  // EmptyBody rows are true here.
  [[nodiscard]] bool answered() const { return GetParam().transport == Transport::answers; }

  // Declared before env, so it is destroyed after it and the SDK fixture never outlives its
  // servers.
  ScriptedServer server{[](const ReceivedRequest&) {
    return ScriptedServer::Answer{GetParam().status, GetParam().body, "application/json", {}};
  }};
  SilentServer silent;
  std::unique_ptr<SdkFixture> env;
  std::shared_ptr<TolvexUser> user;
};

TEST_P(AccountFailureTest, Login) {
  run(&TolvexPlatformAPI::login);
  EXPECT_EQ(env->trace, GetParam().login);
  // Success is read from the expected trace, so the 500 row with code 200 in its body counts as a
  // success: the HTTP status does not decide.
  const bool succeeded = GetParam().login == kLoginSucceeded;
  EXPECT_EQ(user->platformUID(), succeeded ? "K-1" : "K-before") << "a failure leaves the record untouched";
  EXPECT_EQ(user->gameToken(), succeeded ? "T-secret" : "T-before");
  const bool logged = TolvexLog::sharedManager().logText().find("[login] response : ") != std::string::npos;
  EXPECT_EQ(logged, answered() && GetParam().login != kLoginNoAnswer) << "only a decoded answer is logged";
}

TEST_P(AccountFailureTest, Logout) {
  // A type other than none is needed to see that a successful logout resets it and a failed one
  // does not.
  TolvexSDK::sharedManager().setPlatformType(kPlatformGuest);
  run(&TolvexPlatformAPI::logout);
  EXPECT_EQ(env->trace, GetParam().logout);
  const bool succeeded = GetParam().logout == kLogoutSucceeded;
  EXPECT_EQ(user->platformUID(), succeeded ? "" : "K-before");
  EXPECT_EQ(TolvexSDK::sharedManager().platformType(), succeeded ? kPlatformNone : kPlatformGuest);
  EXPECT_NE(TolvexLog::sharedManager().logText().find("[logout] response : "), std::string::npos)
      << "logged with or without an answer";
}

TEST_P(AccountFailureTest, AccountStatus) {
  run(&TolvexPlatformAPI::getAccountLinkStatus);
  EXPECT_EQ(env->trace, GetParam().accountStatus);
  // Narrower than the method of the same name: a reply that is not JSON counts as unanswered and
  // leaves the Facebook ID alone.
  const bool answered = GetParam().accountStatus == kStatusAnswered;
  EXPECT_EQ(user->facebookID(), answered ? "" : "fb-before") << "an answer without identities clears them";
  EXPECT_NE(TolvexLog::sharedManager().logText().find("[getAccountStatus] response : "), std::string::npos);
}

// Runs the eleven rows through each of the three tests. The table has to stay above this line,
// because globals in one file are initialized in order.
INSTANTIATE_TEST_SUITE_P(Situations, AccountFailureTest, ::testing::ValuesIn(kSituations), CaseName());

}  // namespace
}  // namespace tolvex::testing
