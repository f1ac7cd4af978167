// The answer handlers and the login event, fed decoded answers directly.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "account/TolvexManager.h"
#include "account/TolvexPlatformAPI.h"
#include "case_name.h"
#include "tolvex/TolvexSDK.h"
#include "log_lines.h"
#include "sdk_fixture.h"

namespace tolvex::testing {
namespace {

// Passes parsed answers straight to the answer handlers and to the login event, with no server in
// between, then checks the user record, the shared manager, the log and the trace of calls. An
// SdkFixture is built first in each test, because the record and the manager are reached through
// TolvexSDK's shared state. The order inside the trace is part of the contract: a successful login
// tells the completion before it raises its event, while account status raises its event first.
// The parameterized tests then run the login event over the forms a code can take.
TEST(AccountStatusAnswerTest, TakesFacebookAndGoogleIdentitiesByTheRules) {
  SdkFixture env;
  const auto user = TolvexSDK::getUser();
  user->setFacebookEmail("old@example.test");
  const JSON answer = JSON::parse(R"([
    {"cIdp": "3", "cUserId": "fb-1"},
    {"cIdp": "5", "cUserId": "g-1", "cEmail": "g@example.test"},
    {"cIdp": "5", "cUserId": "g-2", "cEmail": ""},
    {"cIdp": 3, "cUserId": 12345, "cEmail": "fb@example.test"},
    {"cIdp": "9", "cUserId": "other"},
    {"cIdp": "3"},
    {"cIdp": "3", "cUserId": null},
    {"cIdp": "", "cUserId": "nobody"},
    "not an object", 17, null, []
  ])");
  TolvexPlatformAPI::accountStatusAnswerReceived(user, &answer, env.traceCompletion());

  EXPECT_EQ(env.trace, (std::vector<std::string>{"didFinishedGetAccountLinkStatus", "completion:true"}));
  EXPECT_EQ(user->facebookID(), "12345") << "a number reads as its decimal text; the later element wins";
  EXPECT_EQ(user->facebookEmail(), "fb@example.test");
  // The later Google element replaces the ID although its empty e-mail is not taken, so ID and
  // e-mail end up coming from different elements.
  EXPECT_EQ(user->googlePlusID(), "g-2");
  EXPECT_EQ(user->googlePlusEmail(), "g@example.test") << "an empty e-mail keeps the earlier one";
  const std::string log = SdkFixture::logText();
  // Five of the twelve elements are logged: the two Facebook and two Google ones with a user ID,
  // and provider 9, which is logged but stored nowhere checked here. A missing or null user ID, an
  // empty provider and the non-objects are skipped.
  EXPECT_EQ(occurrences(log, "[getAccountStatus] idp : "), 5) << log;
  // The line break right after "email : " proves that a missing e-mail is logged as empty text.
  EXPECT_NE(log.find("[getAccountStatus] idp : 3 userID : fb-1 email : \n"), std::string::npos) << log;
  EXPECT_NE(log.find("[getAccountStatus] idp : 9 userID : other email : "), std::string::npos) << log;
  EXPECT_EQ(log.find("nobody"), std::string::npos) << log;
}

// The old address must go, or the record would pair fb-1 with an e-mail that the answer never gave
// for it.
TEST(AccountStatusAnswerTest, AFacebookIdentityWithoutEmailLeavesTheEmailEmpty) {
  SdkFixture env;
  const auto user = TolvexSDK::getUser();
  user->setFacebookEmail("old@example.test");
  const JSON answer = JSON::parse(R"([{"cIdp": "3", "cUserId": "fb-1"}])");
  TolvexPlatformAPI::accountStatusAnswerReceived(user, &answer, nullptr);
  EXPECT_EQ(user->facebookID(), "fb-1");
  EXPECT_EQ(user->facebookEmail(), "");
}

// Code 200 alone decides success, so the token is taken and both calls report a finished login,
// yet an empty key neither links the record nor becomes the cached key.
TEST(LoginAnswerTest, AnEmptyUserKeyLeavesTheIdentityUnlinked) {
  SdkFixture env;
  const auto user = TolvexSDK::getUser();
  const JSON answer = {{"code", 200}, {"userkey", ""}, {"linktoken", "t-1"}};
  TolvexPlatformAPI::loginAnswerReceived(user, &answer, env.traceCompletion());
  EXPECT_EQ(env.trace, (std::vector<std::string>{"completion:true", "didFinishedLogin"}));
  EXPECT_FALSE(user->isLinked());
  EXPECT_TRUE(isEmpty(user->cachedPlatformUID()));
  EXPECT_EQ(user->gameToken(), "t-1");
}

TEST(LoginAnswerTest, AbsentMembersStayAbsent) {
  SdkFixture env;
  const auto user = TolvexSDK::getUser();
  // Set beforehand so that the later nullopt proves the null user key overwrote a value.
  user->setPlatformUID("before");
  const JSON answer = {{"code", 200}, {"userkey", nullptr}};
  TolvexPlatformAPI::loginAnswerReceived(user, &answer, nullptr);
  // A null member and a missing one both read as nullopt, which differs from the empty text of the
  // test above.
  EXPECT_EQ(user->platformUID(), std::nullopt);
  EXPECT_EQ(user->gameToken(), std::nullopt);
  EXPECT_NE(SdkFixture::logText().find("[login] successed - platformUID : (null), gameToken : (null), isLinked : 0"),
            std::string::npos)
      << SdkFixture::logText();
}

TEST(LoginAnswerTest, UpdatesTheRecordItWasSentForEvenWhenTheCurrentOneChanged) {
  SdkFixture env;
  const auto sentFor = TolvexSDK::getUser();
  const auto current = TolvexUser::create();
  current->setPlatformUID("current-key");
  // Swaps the current record while sentFor still holds the earlier one, as if the account changed
  // before the answer came.
  TolvexSDK::sharedManager().setUserInfo(current);
  const JSON answer = {{"code", 200}, {"userkey", "new-key"}, {"linktoken", "t-1"}};
  TolvexPlatformAPI::loginAnswerReceived(sentFor, &answer, nullptr);
  EXPECT_EQ(sentFor->platformUID(), "new-key");
  EXPECT_EQ(current->platformUID(), "current-key");
  // The snapshot is taken from the record the answer belongs to, not from the current one.
  EXPECT_EQ(TolvexSDK::sharedManager().userInfoBefore()->platformUID(), "new-key");
}

// Even with code 200 neither the event nor the completion is called, so a caller cannot count on
// the completion here.
TEST(LogoutAnswerTest, WithoutACurrentRecordNothingHappens) {
  SdkFixture env;
  TolvexSDK::sharedManager().setUserInfo(nullptr);
  const JSON answer = {{"code", 200}};
  TolvexPlatformAPI::logoutAnswerReceived(&answer, env.traceCompletion());
  EXPECT_TRUE(env.trace.empty());
}

// The login event for each kind of answer.
struct LoginEventCase {
  const char* name;
  bool checkOnly;
  // Without a value the event gets a null pointer, which stands for no answer at all.
  std::optional<JSON> answer;
  std::vector<std::string> trace;
  // Texts that must each appear somewhere in the log; an empty list checks nothing.
  std::vector<std::string> logLines;
};

class LoginEventTest : public ::testing::TestWithParam<LoginEventCase> {};

TEST_P(LoginEventTest, RaisesTheEventOfTheAnswer) {
  const LoginEventCase& test = GetParam();
  SdkFixture env;
  TolvexSDK::sharedManager().setIsCheckLinked(test.checkOnly);
  const auto user = TolvexSDK::getUser();
  // Gives the success case a key to cache and log.
  user->setPlatformUID("key-1");
  user->setProvider("5");
  TolvexManager::excuteLoginEvent(test.answer ? &*test.answer : nullptr);
  EXPECT_EQ(env.trace, test.trace);
  for (const std::string& line : test.logLines) {
    EXPECT_NE(SdkFixture::logText().find(line), std::string::npos) << line << " in\n" << SdkFixture::logText();
  }
}

// No answer fails with -1002 even during a check, while an answer without a readable code fails
// with 0. During a check, a failure code such as 500 still raises the link event. 4294967496 is
// 2^32 + 200, so cutting it to 32 bits would yield 200 and pass for a success; it is clamped to
// 2147483647 instead. Text is read up to its first non-digit, so "-5 later" reports -5 but is
// logged whole.
INSTANTIATE_TEST_SUITE_P(
    Answers, LoginEventTest,
    ::testing::Values(
        LoginEventCase{"NoAnswer", false, std::nullopt, {"didFailedLogin:-1002"}, {}},
        LoginEventCase{"NoAnswerDuringACheck", true, std::nullopt, {"didFailedLogin:-1002"}, {}},
        LoginEventCase{"CheckWithAFailureCode", true, JSON{{"code", 500}}, {"didFinishedLoginForLink"},
                       {"[excuteLoginEvent] isCheckLinked : 1"}},
        LoginEventCase{"CodeAsText", false, JSON{{"code", "200"}}, {"didFinishedLogin"},
                       {"[excuteLoginEvent] code : 200\n", "[excuteLoginEvent] cachedPlatformUID : key-1"}},
        LoginEventCase{"FailureCodeAsReceived", false, JSON{{"code", "-5 later"}}, {"didFailedLogin:-5"},
                       {"[excuteLoginEvent] code : -5 later", "[excuteLoginEvent] failed login : -5 later"}},
        LoginEventCase{"CodeMissing", false, JSON{{"userkey", "k"}}, {"didFailedLogin:0"},
                       {"[excuteLoginEvent] code : (null)"}},
        LoginEventCase{"CodeBeyond32Bits", false, JSON{{"code", 4294967496LL}}, {"didFailedLogin:2147483647"}, {}},
        // Past the 64-bit range a code saturates instead of wrapping to a negative one.
        LoginEventCase{"UnsignedCodeBeyond64Bits", false, JSON::parse(R"({"code": 18446744073709551615})"),
                       {"didFailedLogin:2147483647"}, {}},
        LoginEventCase{"TwentyDigitText", false, JSON{{"code", "99999999999999999999"}},
                       {"didFailedLogin:2147483647"}, {}},
        LoginEventCase{"NegativeTwentyDigitText", false, JSON{{"code", "-99999999999999999999"}},
                       {"didFailedLogin:-2147483648"}, {}},
        LoginEventCase{"AnswerIsAnArray", false, JSON::array({JSON{{"code", 200}}}), {"didFailedLogin:0"}, {}}),
    CaseName());

TEST(LoginEventTest, SuccessCachesTheSignedInAccount) {
  SdkFixture env;
  const auto user = TolvexSDK::getUser();
  user->setPlatformUID("key-1");
  user->setProvider("5");
  const JSON answer = {{"code", 200}};
  TolvexManager::excuteLoginEvent(&answer);
  EXPECT_EQ(user->cachedPlatformUID(), "key-1");
  EXPECT_EQ(user->cachedProvider(), "5");
  // The name is derived from provider "5".
  EXPECT_EQ(TolvexSDK::sharedManager().oldPlatformName(), "Google Plus");
}

TEST(LoginEventTest, AFailureIsLoggedOnlyWhenTheDelegateTookIt) {
  SdkFixture env;
  auto onlyLogin = std::make_shared<TolvexSDKDelegate>();
  // Leaves didFailedLogin unset, so the failure has no handler to go to; the code is still logged,
  // but the "failed login" line is not.
  onlyLogin->didFinishedLogin = [] {};
  TolvexSDK::setDelgate(onlyLogin);
  const JSON answer = {{"code", 503}};
  TolvexManager::excuteLoginEvent(&answer);
  EXPECT_NE(SdkFixture::logText().find("[excuteLoginEvent] code : 503"), std::string::npos);
  EXPECT_EQ(SdkFixture::logText().find("failed login"), std::string::npos) << SdkFixture::logText();
}

}  // namespace
}  // namespace tolvex::testing
