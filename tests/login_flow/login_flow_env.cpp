/*
 * Sets up and takes down everything one login test runs against: a temporary directory, a sandbox
 * process, a headless host with a virtual clock and the SDK's singletons. The sandbox starts first
 * because its address goes into the settings the runtime is installed with. SDK callbacks append
 * to one event list, and the sign-in helpers start a login, answer the client and pump the host's
 * loop until that list grows. Credentials met on the way are collected, and the log is searched
 * for them at the end.
 */
#include "login_flow_env.h"

#include <stdlib.h>

#include "runtime/TolvexRuntime.h"
#include "form_post.h"
#include "net/TolvexNetwork.h"
#include "support/TolvexSupport.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

namespace tolvex::flowtest {
namespace {

// A fixed PKCE verifier and its S256 challenge (base64url of its SHA-256).
constexpr const char* kVerifier = "login-flow-verifier-0123456789-abcdefghijklmnopq";
constexpr const char* kChallenge = "qib_ZmQXwrx5Quu8LJjDttklEsdmhK9jtjCf3LkFCl8";
// Percent-encoded already, because it is pasted unchanged into both the authorize query and the
// token form; OAuth expects the two to match.
constexpr const char* kRedirect = "http%3A%2F%2F127.0.0.1%3A9%2Fcallback";

// Returns the raw, still encoded value of a query parameter, or an empty string if it is absent.
// The leading "?" or "&" keeps "code" from matching the end of a longer name. In
// "/callback?code=ab&state=flow" the value starts at 15 and the next "&" is at 17, so two
// characters are taken; without a further "&" the count is huge and substr stops at the end.
std::string queryValue(const std::string& url, const std::string& name) {
  for (const std::string& marker : {"?" + name + "=", "&" + name + "="}) {
    const auto start = url.find(marker);
    if (start == std::string::npos) continue;
    const auto from = start + marker.size();
    return url.substr(from, url.find('&', from) - from);
  }
  return {};
}

}  // namespace

void LoginFlowTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvex-login-flow-XXXXXX").string();
  // mkdtemp writes the generated name over the X characters, so pattern holds the real path
  // afterwards.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  directory_ = pattern;

  sandbox_ = std::make_unique<tolvex::testing::SandboxProcess>();
  std::string error;
  ASSERT_TRUE(sandbox_->start(&error)) << error;

  headless::HeadlessHost::Options options;
  options.dataDir = directory_;
  options.virtualClock = true;
  host_ = std::make_shared<headless::HeadlessHost>(options);
  settings_.alphaBaseURL = sandbox_->baseURL();
  settings_.serviceBaseURL = sandbox_->baseURL();
  settings_.graphBaseURL = sandbox_->baseURL() + "/graph";
  settings_.dataDir = directory_.string();
  installRuntime(host_, settings_);
  // These objects outlive a single test, so what an earlier one left in them is put back before
  // the SDK is initialised.
  TolvexSDK::sharedManager().resetForTesting();
  TolvexLog::sharedManager().resetForTesting();
  TolvexSupport::sharedInstance().setIsAgreedNightPush(false);
  TolvexNetwork::setTimeoutForTesting(TolvexNetwork::kDefaultTimeoutSeconds);

  delegate = std::make_shared<TolvexSDKDelegate>();
  // The name is captured by value because the callback runs long after this lambda has returned.
  const auto note = [this](std::string name) { return [this, name] { events.push_back(name); }; };
  // A login event is where the record has just taken the service's game token.
  const auto noteLogin = [this](std::string name) {
    return [this, name] {
      events.push_back(name);
      // Tokens are picked up at every login event, since a later login can replace them in the
      // record.
      if (const auto current = TolvexSDK::getUser()) {
        for (const OptString& secret : {current->gameToken(), current->accessToken(), current->refreshToken()}) {
          if (!isEmpty(secret)) rememberSecret(*secret);
        }
      }
    };
  };
  delegate->didFinishedLogin = noteLogin("didFinishedLogin");
  delegate->didFinishedLoginForLink = noteLogin("didFinishedLoginForLink");
  // The code is joined to the name so that a test checks both in one comparison: -1002 gives
  // "didFailedLogin:-1002".
  delegate->didFailedLogin = [this](std::int32_t code) { events.push_back("didFailedLogin:" + std::to_string(code)); };
  delegate->didFinishedLogout = note("didFinishedLogout");
  delegate->didFailedLogout = note("didFailedLogout");
  delegate->didNotConnectedNetwork = note("didNotConnectedNetwork");
  delegate->didFinishedGetAccountLinkStatus = note("didFinishedGetAccountLinkStatus");
  TolvexSDK::initSDK("10001", kServiceModeAlpha, host_->rootScreen(), delegate);

  TolvexSDK::applicationDidRegisterForRemoteNotificationsWithDeviceToken(kPushTokenBytes);
  // Each byte becomes two hex digits, so 0x0b must appear as "0b" with its leading zero.
  ASSERT_EQ(user()->pushToken(), kPushTokenHex);
  rememberSecret(kPushTokenHex);
  rememberSecret(kGoogleUser.accessToken);
  rememberSecret(kGoogleUser.refreshToken);
}

void LoginFlowTest::TearDown() {
  // Read before the singletons are reset, while the log still belongs to this test.
  const std::string text = logText();
  if (const auto before = sdk().userInfoBefore(); before && !isEmpty(before->gameToken())) {
    rememberSecret(*before->gameToken());
  }
  // EXPECT rather than ASSERT: each leaked credential is reported and the clean-up below still
  // runs.
  for (const std::string& secret : secrets_) {
    EXPECT_EQ(text.find(secret), std::string::npos) << "the log shows the credential " << secret << ":\n" << text;
  }
  TolvexSDK::sharedManager().resetForTesting();
  TolvexLog::sharedManager().resetForTesting();
  // Detaches the runtime from the host before the fixture gives up its own pointer.
  installRuntime(nullptr, TolvexSettings{});
  host_.reset();
  // A request on the detached host makes the HTTP engine drop its idle
  // keep-alive connections, so the sandbox stops at once, not after its read
  // time-out. The detached loop never runs, so nothing is sent.
  TolvexNetwork::sendAsyncRequest("http://127.0.0.1:9/", [](auto...) {});
  // The pointer is null if SetUp stopped before creating the sandbox; GoogleTest calls TearDown
  // even then.
  if (sandbox_) sandbox_->stop();
  std::error_code ignored;
  // With an error code remove_all does not throw on file system errors, so a leftover directory
  // does not fail the test.
  std::filesystem::remove_all(directory_, ignored);
}

// Both addresses change together, so the login requests follow whichever service mode is in use.
// Since settings_ keeps earlier changes, this can be combined with useGraphURL.
void LoginFlowTest::useServiceURL(const std::string& baseURL) {
  settings_.alphaBaseURL = baseURL;
  settings_.serviceBaseURL = baseURL;
  installRuntime(host_, settings_);
}

void LoginFlowTest::useGraphURL(const std::string& baseURL) {
  settings_.graphBaseURL = baseURL;
  installRuntime(host_, settings_);
}

bool LoginFlowTest::pumpUntil(const std::function<bool()>& done, double realSeconds) {
  return host_->loop().runUntil(done, realSeconds);
}

// Counts from the start of the list, so it returns at once if enough events are already there, and
// false if the time runs out.
bool LoginFlowTest::waitForEvents(std::size_t count, double realSeconds) {
  return pumpUntil([&] { return events.size() >= count; }, realSeconds);
}

void LoginFlowTest::settle(double realSeconds) { host_->loop().runFor(realSeconds); }

void LoginFlowTest::advance(double seconds) { host_->loop().advance(seconds); }

std::optional<std::string> LoginFlowTest::cachedPlatformType() {
  const auto value = TolvexUtil::getCacheData("platformtype");
  // Keeps a missing entry distinct from one that holds empty text.
  if (!value) return std::nullopt;
  return TolvexUtil::textValue(*value);
}

void LoginFlowTest::cachePlatformType(const std::string& value) {
  TolvexUtil::setCacheData("platformtype", TolvexUtil::CacheValue(value));
}

std::vector<nlohmann::json> LoginFlowTest::sandboxBodies(const std::string& path) const {
  std::vector<nlohmann::json> bodies;
  for (const auto& request : sandbox_->receivedRequests()) {
    if (request["path"] == path) bodies.push_back(request["body"]);
  }
  return bodies;
}

std::string LoginFlowTest::logText() { return TolvexLog::sharedManager().logText(); }

bool LoginFlowTest::logHas(const std::string& text) { return logText().find(text) != std::string::npos; }

int LoginFlowTest::logCount(const std::string& text) {
  int count = 0;
  const std::string all = logText();
  // Steps over the whole match, so matches never overlap: "aa" is counted twice in "aaaa", at 0
  // and 2. The text must not be empty, or the search would not move on.
  for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++count;
  return count;
}

std::string LoginFlowTest::facebookToken(const std::string& userId) {
  const std::string authorize = sandbox_->baseURL() + "/dev/facebook/dialog/oauth?client_id=sandbox-facebook-app" +
                                "&redirect_uri=" + kRedirect + "&state=flow&code_challenge=" + kChallenge +
                                "&code_challenge_method=S256&scope=public_profile,email&response_type=code";
  // Approving as the given user yields the redirect address, and the one-time code is read from
  // its query.
  const std::string location = sandbox_->approveAuthorization("facebook", authorize, userId);
  const std::string code = queryValue(location, "code");
  // Trades the code for a token. The verifier sent here is the one whose hash went out as the
  // challenge, which is how PKCE ties the two requests together.
  const auto answer = tolvex::testing::postForm(
      sandbox_->baseURL() + "/dev/facebook/oauth/access_token",
      std::string("grant_type=authorization_code&client_id=sandbox-facebook-app&redirect_uri=") + kRedirect +
          "&code=" + code + "&code_verifier=" + kVerifier);
  // Parsing without exceptions turns a bad body into a value that is no object, so the token stays
  // empty and signInWithFacebook stops on it.
  const auto json = nlohmann::json::parse(answer.body, nullptr, false);
  const std::string token =
      json.is_object() && json.contains("access_token") ? json["access_token"].get<std::string>() : std::string();
  if (!token.empty()) rememberSecret(token);
  return token;
}

void LoginFlowTest::signInAsGuest() {
  // Waiting for one more than the present count lets the helper run with events already listed:
  // with two there, it waits for the third. A failed ASSERT leaves only this helper, not the
  // calling test.
  const std::size_t before = events.size();
  ASSERT_EQ(TolvexSDK::Login(kPlatformGuest), kPlatformGuest);
  ASSERT_TRUE(waitForEvents(before + 1)) << logText();
  ASSERT_EQ(events.back(), "didFinishedLogin") << logText();
}

void LoginFlowTest::signInWithFacebook(const std::string& token) {
  ASSERT_FALSE(token.empty());
  const std::size_t before = events.size();
  ASSERT_EQ(TolvexSDK::Login(kPlatformFacebook), kPlatformFacebook);
  // The client is answered only if the login really asked it; otherwise the login is expected to
  // finish by itself.
  if (host_->facebookClient().hasPendingSignIn()) {
    ASSERT_TRUE(host_->facebookClient().finish(headless::SignInOutcome::success, token));
  }
  ASSERT_TRUE(waitForEvents(before + 1)) << logText();
  ASSERT_EQ(events.back(), "didFinishedLogin") << logText();
}

void LoginFlowTest::signInWithGoogle(const platform::GoogleUser& google) {
  // Remembered before the login starts, so the log check covers identities other than the
  // fixture's own.
  rememberSecret(google.accessToken);
  rememberSecret(google.refreshToken);
  const std::size_t before = events.size();
  ASSERT_EQ(TolvexSDK::Login(kPlatformGooglePlus), kPlatformGooglePlus);
  ASSERT_TRUE(host_->googleClient().finish(headless::SignInOutcome::success, google));
  ASSERT_TRUE(waitForEvents(before + 1)) << logText();
  ASSERT_EQ(events.back(), "didFinishedLogin") << logText();
}

void LoginFlowTest::rememberSecret(const std::string& secret) {
  // An empty string is found in every text, so keeping one would make the log check in TearDown
  // fail each time.
  if (!secret.empty()) secrets_.push_back(secret);
}

}  // namespace tolvex::flowtest
