/*
 * Runs complete sign-ins through the SDK for the login-flow tests and keeps track of the
 * credentials they use. Set-up registers a push token and remembers the known secrets; each
 * sign-in helper starts a login, completes the provider step where there is one, and waits until
 * the trace has grown. Tear-down then checks the log for the remembered secrets.
 */
#include "login_flow_test.h"

#include "util/TolvexUtil.h"

namespace tolvex::flowtest {

void LoginFlowTest::SetUp() {
  // Set ahead of the base set-up, so the options are complete when it runs.
  fixtureOptions.sandbox = true;
  SdkTest::SetUp();
  TolvexSDK::applicationDidRegisterForRemoteNotificationsWithDeviceToken(kPushTokenBytes);
  // A failed ASSERT in SetUp makes gtest skip the test body.
  ASSERT_EQ(user()->pushToken(), kPushTokenHex);
  rememberSecret(kPushTokenHex);
  rememberSecret(kGoogleUser.accessToken);
  rememberSecret(kGoogleUser.refreshToken);
}

void LoginFlowTest::TearDown() {
  expectLogHidesSecrets();
  SdkTest::TearDown();
}

std::optional<std::string> LoginFlowTest::cachedPlatformType() {
  const auto value = TolvexUtil::getCacheData("platformtype");
  if (!value) return std::nullopt;
  return TolvexUtil::textValue(*value);
}

void LoginFlowTest::cachePlatformType(const std::string& value) {
  TolvexUtil::setCacheData("platformtype", TolvexUtil::CacheValue(value));
}

std::string LoginFlowTest::facebookToken(const std::string& userId) {
  const std::string token = sandbox().facebookAccessToken(userId);
  rememberSecret(token);
  return token;
}

void LoginFlowTest::signInAsGuest() {
  // Waits for growth, not a fixed count, so the helper also works mid-test: with two entries
  // before, it waits for the third.
  const std::size_t before = trace.size();
  ASSERT_EQ(TolvexSDK::Login(kPlatformGuest), kPlatformGuest);
  ASSERT_TRUE(waitForTrace(before + 1)) << logText();
  ASSERT_EQ(trace.back(), "didFinishedLogin") << logText();
}

void LoginFlowTest::signInWithFacebook(const std::string& token) {
  ASSERT_FALSE(token.empty());
  const std::size_t before = trace.size();
  ASSERT_EQ(TolvexSDK::Login(kPlatformFacebook), kPlatformFacebook);
  // The token is used only while a sign-in is pending at the host.
  if (host().facebookClient().hasPendingSignIn()) {
    ASSERT_TRUE(host().facebookClient().finish(headless::SignInOutcome::success, token));
  }
  ASSERT_TRUE(waitForTrace(before + 1)) << logText();
  ASSERT_EQ(trace.back(), "didFinishedLogin") << logText();
}

void LoginFlowTest::signInWithGoogle(const platform::GoogleUser& google) {
  rememberSecret(google.accessToken);
  rememberSecret(google.refreshToken);
  const std::size_t before = trace.size();
  ASSERT_EQ(TolvexSDK::Login(kPlatformGooglePlus), kPlatformGooglePlus);
  ASSERT_TRUE(host().googleClient().finish(headless::SignInOutcome::success, google));
  ASSERT_TRUE(waitForTrace(before + 1)) << logText();
  ASSERT_EQ(trace.back(), "didFinishedLogin") << logText();
}

}  // namespace tolvex::flowtest
