// Push registration at initialisation and the token's way into the user record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "case_name.h"
#include "push/TolvexPush.h"
#include "push_env.h"

namespace tolvex::pushtest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using RegistrationTest = PushTest;

// The fixture's set-up has already initialised the SDK once, so the first checks look at the
// result of that call, and the count of remote registrations starts from 1 here.
TEST_F(RegistrationTest, InitialisationRegistersEveryKindAndForRemoteAndClearsTheBadge) {
  EXPECT_EQ(notifications().registeredKinds(),
            platform::kNotificationBadge | platform::kNotificationSound | platform::kNotificationAlert);
  EXPECT_EQ(notifications().remoteRegistrations(), 1);
  EXPECT_EQ(logMessages().back(), "[TolvexPush] initPush");

  // A badge other than 0 is needed first, or the check after initSDK would pass without anything
  // having been cleared.
  notifications().setApplicationIconBadgeNumber(7);
  initSDK();
  EXPECT_EQ(notifications().badgeNumber(), 0);
  EXPECT_EQ(notifications().remoteRegistrations(), 2) << "once per initialisation";
  EXPECT_EQ(host().state()["notifications"]["kinds"], nlohmann::json({"badge", "sound", "alert"}));
}

struct TokenCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* text;
};

// GoogleTest prints the parameter through this in its messages; the name tells more than a dump of
// the structure's bytes.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class TokenTextTest : public PushTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenTextTest, TheTokenIsKeptAsLowerCaseHexAndLoggedMasked) {
  const TokenCase& c = GetParam();
  TolvexSDK::applicationDidRegisterForRemoteNotificationsWithDeviceToken(c.bytes);
  EXPECT_EQ(TolvexSDK::getUser()->pushToken(), c.text);
  EXPECT_EQ(countMessage("[registerPushToken] pushToken : ********"), 1);
  EXPECT_EQ(countMessage("didRegisterForRemoteNotificationsWithDeviceToken : ********"), 1);
  // The search covers the whole log, so in the OneByte case no line may contain the letters ab at
  // all, whatever wrote it.
  EXPECT_THAT(logText(), Not(HasSubstr(c.text)));
}

// Steps of 8 give 32 different bytes from 0x00 to 0xF8 (31 * 8 = 248). A count above 32 would wrap
// round to 0x00 again.
std::vector<std::uint8_t> countingBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 8);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, TokenTextTest,
    ::testing::Values(TokenCase{"LeadingZeroNibbles", {0x0A, 0xFF, 0x00, 0x10}, "0aff0010"},
                      TokenCase{"OneByte", {0xAB}, "ab"},
                      TokenCase{"ThirtyTwoBytes", countingBytes(32),
                                "0008101820283038404850586068707880889098a0a8b0b8c0c8d0d8e0e8f0f8"}),
    testing::CaseName());

// One call passes no token at all, the other an empty one through the delegate's hook. Both must
// leave before the log line and before the user record is touched, so that the record has no value
// rather than an empty text.
TEST_F(RegistrationTest, AMissingOrEmptyTokenChangesNothing) {
  TolvexPush::registerPushToken(nullptr);
  TolvexSDK::applicationDidRegisterForRemoteNotificationsWithDeviceToken({});
  EXPECT_FALSE(TolvexSDK::getUser()->pushToken().has_value());
  EXPECT_EQ(logText().find("[registerPushToken]"), std::string::npos) << logText();
}

TEST_F(RegistrationTest, TheHostsTokenArrivesThroughTheDelegateHookAndANewOneReplacesIt) {
  notifications().tokenToIssue = std::vector<std::uint8_t>{0xC0, 0xFF, 0xEE};
  TolvexSDK::initPush();
  EXPECT_FALSE(TolvexSDK::getUser()->pushToken().has_value()) << "the system answers after the call";
  // Runs what is due without moving the virtual clock; the host's answer with the token arrives
  // here.
  advance(0);
  EXPECT_EQ(TolvexSDK::getUser()->pushToken(), "c0ffee");

  notifications().tokenToIssue = std::vector<std::uint8_t>{0x01, 0x02};
  TolvexSDK::initPush();
  advance(0);
  EXPECT_EQ(TolvexSDK::getUser()->pushToken(), "0102");
  TolvexSDK::clearPlatformInfo();
  EXPECT_EQ(TolvexSDK::getUser()->pushToken(), "0102") << "a sign-out keeps the token";
}

class RegistrationFlowTest : public PushTest {
 protected:
  // The sandbox has to be asked for before the base set-up runs, as the login below needs a server
  // that records its requests.
  void SetUp() override {
    fixtureOptions.sandbox = true;
    PushTest::SetUp();
  }
};

TEST_F(RegistrationFlowTest, ALoginAfterTheTokenCameSendsItAtOnceAsThePushKey) {
  notifications().tokenToIssue = std::vector<std::uint8_t>(32, 0x5A);
  TolvexSDK::initPush();
  advance(0);
  std::string expected;
  for (int i = 0; i < 32; ++i) expected += "5a";
  EXPECT_EQ(TolvexSDK::getUser()->pushToken(), expected);
  // Named as a secret before the login, so that expectLogHidesSecrets at the end also looks for
  // the token in what the login logged.
  rememberSecret(expected);

  TolvexSDK::Login(kPlatformGuest);
  ASSERT_TRUE(waitForTrace(1)) << logText();
  EXPECT_EQ(trace.front(), "didFinishedLogin");
  // The token is already in the user record, so the login must not take the path that reports it
  // missing. The request body below shows that the same 64 characters went out.
  EXPECT_EQ(countMessage("[login] pushToken is null."), 0) << "no wait for the token";
  const auto logins = sandbox().receivedBodies("/v1/login.aspx");
  ASSERT_EQ(logins.size(), 1U);
  EXPECT_EQ(logins[0]["pPushKey"], expected);
  expectLogHidesSecrets();
}

}  // namespace
}  // namespace tolvex::pushtest
