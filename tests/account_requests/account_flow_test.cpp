// Login, logout and account status end to end against the real sandbox.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/TolvexPlatformAPI.h"
#include "tolvex/TolvexSDK.h"
#include "sdk_fixture.h"
#include "support/TolvexSupport.h"
#include "util/TolvexUtil.h"

namespace tolvex::testing {
namespace {

// Runs the account calls against a sandbox and checks both ends: the body the service received,
// and the record, snapshot, trace and log left in the SDK. Tests that need an account sign in
// first, then clear the trace, and where the login path is used twice also the received requests,
// so that later checks see just the request under test. The account cached by a successful login
// outlives clearUserProfile, and the link and check-only logins are built on that.
constexpr const char* kPushToken = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";

// Each test with a sandbox of its own, which records the requests it receives.
class AccountFlowTest : public SdkTest {
 protected:
  void SetUp() override {
    // Must be set before the base SetUp, which prepares the fixture from these options; the user
    // record is touched only after it.
    fixtureOptions.sandbox = true;
    SdkTest::SetUp();
    user()->setPushToken(kPushToken);
    // The login sends this token as pPushKey, so its body must be logged without it.
    rememberSecret(kPushToken);
  }

  // Asks the SDK each time instead of keeping a pointer, so the tests follow a change of the
  // current record.
  static std::shared_ptr<TolvexUser> user() { return TolvexSDK::getUser(); }

  // The game's guest sign-in: a cleared record with the guest provider code.
  void signInAsGuest() {
    user()->clearUserProfile();
    user()->setProvider("1");
    ASSERT_TRUE(complete(&TolvexPlatformAPI::login));
    ASSERT_TRUE(tolvex::isEmpty(user()->platformUID()) == false) << logText();
  }
};

TEST_F(AccountFlowTest, GuestLoginSendsTheTableAndSignsIn) {
  // Agreed before the record is cleared; the "1" in pIsNightPush and the later check show that the
  // choice survives the clear.
  TolvexSupport::sharedInstance().setIsAgreedNightPush(true);
  user()->clearUserProfile();
  user()->setProvider("1");
  ASSERT_TRUE(complete(&TolvexPlatformAPI::login));

  EXPECT_EQ(trace, (std::vector<std::string>{"completion:true", "didFinishedLogin"}));
  const auto device = TolvexSDK::getDevice();
  // The comparison covers the whole body, so an extra member such as pIsLink fails as surely as a
  // missing one. Numbers and flags travel as text, so a bare 1 would not match "1".
  const nlohmann::json expected = {{"pGameIdx", "10001"},
                         {"pOS", "1"},
                         {"pMarket", "1"},
                         {"pTolvex_Ver", "0.8.6"},
                         {"pDeviceId", *device->mobileID()},
                         {"pIDP", "1"},
                         {"pOS_Ver", "12"},
                         {"pLanguage", "en-us"},
                         {"pCountry", "us"},
                         {"pCarrier", "wifi"},
                         {"pPushKey", kPushToken},
                         {"pDeviceType", "x86_64"},
                         {"pGMT", "0"},
                         {"pGame_Ver", "1.0.0"},
                         {"pIsNightPush", "1"}};
  ASSERT_EQ(sandbox().receivedBodies("/v1/login.aspx"), std::vector<nlohmann::json>{expected});

  // The sandbox assigns the key, so the test reads it back and uses it to check the cache, the
  // snapshot and the log.
  const std::string userKey = *user()->platformUID();
  EXPECT_FALSE(userKey.empty());
  EXPECT_FALSE(isEmpty(user()->gameToken()));
  EXPECT_TRUE(user()->isLinked());
  EXPECT_EQ(user()->gameID(), "10001");
  EXPECT_TRUE(user()->isAgreedNightPush());
  EXPECT_EQ(user()->cachedPlatformUID(), userKey);
  EXPECT_EQ(user()->cachedProvider(), "1");
  EXPECT_EQ(TolvexSDK::sharedManager().oldPlatformName(), "Guest");
  ASSERT_TRUE(TolvexSDK::sharedManager().userInfoBefore());
  EXPECT_EQ(TolvexSDK::sharedManager().userInfoBefore()->platformUID(), userKey);
  // Compares the pointers, not the contents. Were they the same object, clearing the record later
  // would also empty the snapshot.
  EXPECT_NE(TolvexSDK::sharedManager().userInfoBefore(), user()) << "the snapshot is a copy";

  const std::string text = logText();
  // The elements of a braced list in a range-for must share one type, hence std::string around the
  // plain literals. The expected success line shows the user key but stars in place of the game
  // token.
  for (const std::string& line :
       {"[login] url : " + sandbox().baseURL() + "/v1/login.aspx? body : {",
        "[sendAsyncRequest] request : <POST " + sandbox().baseURL() + "/v1/login.aspx?>\nbody : {",
        std::string("[login] response : {"),
        "[login] successed - platformUID : " + userKey + ", gameToken : ********, isLinked : 1",
        std::string("User(Before) : {"), std::string("[excuteLoginEvent] isCheckLinked : 0"),
        std::string("[excuteLoginEvent] code : 200"), "[excuteLoginEvent] cachedPlatformUID : " + userKey}) {
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << text;
  }
  expectLogHidesSecrets();
}

TEST_F(AccountFlowTest, LogoutSendsTheTableAndSignsOut) {
  signInAsGuest();
  // Key and token are copied now because the logout empties both, and the expected body needs
  // them.
  const std::string userKey = *user()->platformUID();
  const std::string gameToken = *user()->gameToken();
  // The platform type lives both in the cache and in the manager. Both are set so that each reset
  // can be seen: the manager goes to none and the cache to the text "-1".
  TolvexUtil::setCacheData("platformtype", TolvexUtil::CacheValue(std::string("1000")));
  TolvexSDK::sharedManager().setPlatformType(kPlatformGuest);
  // Drops the calls left by the sign-in, so the next comparison sees the logout alone.
  trace.clear();

  ASSERT_TRUE(complete(&TolvexPlatformAPI::logout));
  EXPECT_EQ(trace, (std::vector<std::string>{"didFinishedLogout", "completion:true"}));
  const nlohmann::json expected = {{"pGameIdx", "10001"},   {"pUserKey", userKey},        {"pLinkToken", gameToken},
                         {"pTolvex_Ver", "0.8.6"}, {"pGame_Ver", "1.0.0"},      {"pDeviceId", *TolvexSDK::getDevice()->mobileID()}};
  ASSERT_EQ(sandbox().receivedBodies("/v1/logout.aspx"), std::vector<nlohmann::json>{expected});

  EXPECT_TRUE(isEmpty(user()->platformUID()));
  EXPECT_TRUE(isEmpty(user()->gameToken()));
  EXPECT_TRUE(isEmpty(user()->accessToken()));
  EXPECT_EQ(user()->pushToken(), kPushToken) << "survives the clear";
  EXPECT_EQ(TolvexSDK::sharedManager().platformType(), kPlatformNone);
  const auto cached = TolvexUtil::getCacheData("platformtype");
  ASSERT_TRUE(cached);
  EXPECT_EQ(TolvexUtil::textValue(*cached), "-1");

  const std::string text = logText();
  EXPECT_NE(text.find("[logout] url : " + sandbox().baseURL() + "/v1/logout.aspx? body : {"), std::string::npos) << text;
  EXPECT_NE(text.find("[logout] response : {\"code\":200}"), std::string::npos) << text;
  EXPECT_NE(text.find("[logout] successed"), std::string::npos) << text;
  // The token was sent in the body as pLinkToken, so this also proves that the logged body hides
  // it.
  EXPECT_EQ(text.find(gameToken), std::string::npos) << "game token in\n" << text;
}

TEST_F(AccountFlowTest, AccountStatusListsTheLinkedFacebookIdentity) {
  user()->clearUserProfile();
  user()->setProvider("3");
  user()->setUid("1000000001");
  user()->setEmail("player@example.test");
  ASSERT_TRUE(complete(&TolvexPlatformAPI::login));
  const std::string userKey = *user()->platformUID();
  // Planted after the login. The sandbox lists just the Facebook identity, so the ID can only
  // disappear if the request or its answer clears old values.
  user()->setGooglePlusID("stale-google-id");
  trace.clear();

  TolvexSDK::GetAccountLinkStatus();
  // This entry point takes no completion, so the test pumps until the delegate event arrives, and
  // the trace holds no completion entry.
  ASSERT_TRUE(pumpUntil([&] { return !trace.empty(); }));
  EXPECT_EQ(trace, std::vector<std::string>{"didFinishedGetAccountLinkStatus"});
  const nlohmann::json expected = {{"pGameIdx", "10001"}, {"pUserKey", userKey}};
  ASSERT_EQ(sandbox().receivedBodies("/data/auth/authState.aspx"), std::vector<nlohmann::json>{expected});

  // The uid sent at login comes back as the linked identity's user ID.
  EXPECT_EQ(user()->facebookID(), "1000000001");
  EXPECT_EQ(user()->facebookEmail(), "player@example.test");
  EXPECT_EQ(user()->googlePlusID(), "") << "cleared before the answer is read";
  EXPECT_EQ(user()->googlePlusEmail(), "");
  const std::string text = logText();
  EXPECT_NE(text.find("[getAccountStatus] url : " + sandbox().baseURL() + "/data/auth/authState.aspx? body : {"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[getAccountStatus] response : [{"), std::string::npos) << text;
  EXPECT_NE(text.find("[getAccountStatus] idp : 3 userID : 1000000001 email : player@example.test"), std::string::npos)
      << text;
  expectLogHidesSecrets();
}

TEST_F(AccountFlowTest, CheckOnlyLoginKeepsTheSignedInAccountAndItsSnapshot) {
  // A Facebook identity that already has an account of its own...
  user()->clearUserProfile();
  user()->setProvider("3");
  user()->setUid("1000000002");
  ASSERT_TRUE(complete(&TolvexPlatformAPI::login));
  const std::string facebookKey = *user()->platformUID();
  // ...while the player is signed in as a guest.
  signInAsGuest();
  const std::string guestKey = *user()->platformUID();
  // Holds the snapshot object itself, so the comparison below would notice even a replacement with
  // equal contents.
  const auto snapshot = TolvexSDK::sharedManager().userInfoBefore();

  user()->clearUserProfile();
  user()->setProvider("3");
  user()->setUid("1000000002");
  TolvexSDK::sharedManager().setIsLoginLink(true);
  // Both flags are on, and the check wins: the body carries pCheckAcc but neither pIsLink nor the
  // current key.
  TolvexSDK::sharedManager().setIsCheckLinked(true);
  sandbox().clearReceivedRequests();
  trace.clear();

  ASSERT_TRUE(complete(&TolvexPlatformAPI::login));
  // A check raises its own event in place of didFinishedLogin, so the game can tell it from a real
  // sign-in.
  EXPECT_EQ(trace, (std::vector<std::string>{"completion:true", "didFinishedLoginForLink"}));
  const std::vector<nlohmann::json> bodies = sandbox().receivedBodies("/v1/login.aspx");
  ASSERT_EQ(bodies.size(), 1U);
  // value() falls back to empty text, so a missing member fails the comparison instead of
  // throwing.
  EXPECT_EQ(bodies[0].value("pCheckAcc", ""), "1");
  EXPECT_FALSE(bodies[0].contains("pIsLink"));
  EXPECT_FALSE(bodies[0].contains("pCurrUserKey"));
  // The record now names the checked Facebook account while the cache still names the guest. Code
  // that needs the signed-in account after a check has to use the cached key.
  EXPECT_EQ(user()->platformUID(), facebookKey);
  EXPECT_TRUE(user()->isLinked());
  EXPECT_EQ(user()->cachedPlatformUID(), guestKey) << "still names the account signed in before";
  EXPECT_EQ(TolvexSDK::sharedManager().userInfoBefore(), snapshot) << "a check does not replace the snapshot";
  EXPECT_NE(logText().find("[excuteLoginEvent] isCheckLinked : 1"), std::string::npos);
}

TEST_F(AccountFlowTest, LinkLoginLinksTheIdentityToTheCachedAccount) {
  signInAsGuest();
  const std::string guestKey = *user()->platformUID();
  user()->clearUserProfile();
  user()->setProvider("5");
  user()->setUid("200000000000000000001");
  user()->setEmail("gplayer@example.test");
  // Only the link flag is set this time, so the login really links instead of just checking.
  TolvexSDK::sharedManager().setIsLoginLink(true);
  sandbox().clearReceivedRequests();
  trace.clear();

  ASSERT_TRUE(complete(&TolvexPlatformAPI::login));
  EXPECT_EQ(trace, (std::vector<std::string>{"completion:true", "didFinishedLogin"}));
  const std::vector<nlohmann::json> bodies = sandbox().receivedBodies("/v1/login.aspx");
  ASSERT_EQ(bodies.size(), 1U);
  EXPECT_EQ(bodies[0].value("pIsLink", ""), "1");
  // The record was cleared above, so the guest key can only come from the cached account.
  EXPECT_EQ(bodies[0].value("pCurrUserKey", ""), guestKey);
  EXPECT_FALSE(bodies[0].contains("pCheckAcc"));
  EXPECT_EQ(user()->platformUID(), guestKey) << "the service linked the identity to the guest account";
}

// Nobody has signed in yet, so there is no cached key; the member is left out instead of being
// sent empty.
TEST_F(AccountFlowTest, LinkLoginWithoutCachedKeySendsNoCurrentKey) {
  user()->clearUserProfile();
  user()->setProvider("1");
  TolvexSDK::sharedManager().setIsLoginLink(true);
  ASSERT_TRUE(complete(&TolvexPlatformAPI::login));
  const std::vector<nlohmann::json> bodies = sandbox().receivedBodies("/v1/login.aspx");
  ASSERT_EQ(bodies.size(), 1U);
  EXPECT_EQ(bodies[0].value("pIsLink", ""), "1");
  EXPECT_FALSE(bodies[0].contains("pCurrUserKey"));
}

TEST_F(AccountFlowTest, LoginWithoutNetworkSendsNothing) {
  host().setReachabilityStatus(0);
  ASSERT_TRUE(complete(&TolvexPlatformAPI::login));
  // Being offline has its own code, -1000, apart from the -1002 of a request that got no answer.
  // The event comes first, as in the other failures without an answer.
  EXPECT_EQ(trace, (std::vector<std::string>{"didFailedLogin:-1000", "completion:false"}));
  EXPECT_NE(logText().find("[login] Network is not connected."), std::string::npos);
  EXPECT_TRUE(sandbox().receivedBodies("/v1/login.aspx").empty());
}

TEST_F(AccountFlowTest, AServiceFailureCodeReachesTheGame) {
  // The sandbox answers an unknown game with its own code, which the login passes on.
  TolvexSDK::initSDK("99999", kServiceModeAlpha, host().rootScreen(), nullptr);
  // Set after initSDK, on whatever record is current by then.
  TolvexSDK::getUser()->setProvider("1");
  ASSERT_TRUE(complete(&TolvexPlatformAPI::login));
  // The completion comes first because an answer did arrive; 404 is the code in its body.
  EXPECT_EQ(trace, (std::vector<std::string>{"completion:false", "didFailedLogin:404"}));
  EXPECT_NE(logText().find("[excuteLoginEvent] code : 404"), std::string::npos) << logText();
  EXPECT_NE(logText().find("[excuteLoginEvent] failed login : 404"), std::string::npos) << logText();
  EXPECT_TRUE(isEmpty(user()->platformUID()));
}

}  // namespace
}  // namespace tolvex::testing
