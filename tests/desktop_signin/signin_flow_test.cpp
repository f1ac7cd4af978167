// The desktop sign-in clients end to end: the real sandbox as the provider,
// the SDK's HTTP engine as the exchange, the test playing the browser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>

#include <httplib.h>

#include "net/TolvexHttpExchange.h"
#include "browser.h"
#include "local_servers.h"
#include "sandbox_process.h"
#include "sdk_fixture.h"
#include "tolvex/desktop/desktop_facebook_client.h"
#include "tolvex/desktop/desktop_google_client.h"
#include "tolvex/headless/headless_host.h"
#include "tolvex/common/file_keychain_store.h"
#include "form_post.h"

namespace tolvex::desktop {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using testing::browse;
using testing::queryOf;

// Google's callback tells a cancellation from a failure by its text alone, so GoogleDriver
// compares with this. It has to match the client's wording exactly.
constexpr const char* kCancelText = "The user canceled the sign-in flow.";

// The kind starts as error, so an outcome that nobody filled in does not pass for a success.
struct Outcome {
  enum class Kind { success, cancelled, error };
  Kind kind = Kind::error;
  std::string error;
};

// One provider's client seen the same way for both: start, outcomes, stored token.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual void start() = 0;
  // The access token the stored sign-in answers with.
  [[nodiscard]] virtual std::optional<std::string> storedToken() const = 0;
  // Outcomes are appended in the order they are reported. Tests wait on the count and then look at
  // an entry by its index.
  std::vector<Outcome> outcomes;
};

// Turns the result of one logIn call into an Outcome. The callback holds this, so the driver must
// stay at its address until the login has ended; the fixture keeps it behind a unique_ptr.
class FacebookDriver final : public Driver {
 public:
  template <typename... Arguments>
  explicit FacebookDriver(Arguments&... arguments) : client(arguments...) {}
  void start() override {
    client.logIn({"public_profile", "email"}, nullptr, [this](const platform::FacebookLoginResult& result) {
      using Kind = platform::FacebookLoginResult::Outcome;
      // The error text is kept whatever the kind, so a failed expectation can print why a login
      // ended as it did.
      outcomes.push_back({result.outcome == Kind::success     ? Outcome::Kind::success
                          : result.outcome == Kind::cancelled ? Outcome::Kind::cancelled
                                                              : Outcome::Kind::error,
                          result.error});
    });
  }
  [[nodiscard]] std::optional<std::string> storedToken() const override { return client.currentAccessToken(); }
  DesktopFacebookClient client;
};

// Google reports through callbacks set once by configure, not per call as Facebook does, so they
// are installed in the constructor and later sign-ins append to the same lists.
class GoogleDriver final : public Driver {
 public:
  template <typename... Arguments>
  explicit GoogleDriver(Arguments&... arguments) : client(arguments...) {
    platform::GoogleSignInCallbacks callbacks;
    callbacks.didSignIn = [this](const auto& user, const auto& error) {
      if (user) users.push_back(*user);
      // Success needs a user and no error. An empty error compares unequal to kCancelText, so a
      // report with neither user nor error counts as an error.
      outcomes.push_back({user && !error        ? Outcome::Kind::success
                          : error == kCancelText ? Outcome::Kind::cancelled
                                                 : Outcome::Kind::error,
                          error.value_or("")});
    };
    // An empty entry means the sign-in went ahead, and a filled one that it was stopped before the
    // browser.
    callbacks.signInWillDispatch = [this](const auto& error) { dispatches.push_back(error); };
    callbacks.didDisconnect = [this](const auto& user, const auto& error) {
      disconnects.push_back(user);
      EXPECT_FALSE(error);
    };
    // Google's client id goes in here, whereas Facebook's is part of its Settings. It has to equal
    // kGoogle.clientID, which the flow test compares with the opened address.
    client.configure("sandbox-google-client", true, std::move(callbacks));
  }
  void start() override { client.signIn(); }
  [[nodiscard]] std::optional<std::string> storedToken() const override {
    const auto user = client.currentUser();
    return user ? std::optional(user->accessToken) : std::nullopt;
  }
  DesktopGoogleClient client;
  std::vector<platform::GoogleUser> users;
  std::vector<std::optional<std::string>> dispatches;
  std::vector<std::optional<platform::GoogleUser>> disconnects;
};

// basePath is what the client is set up with, while authorizePath is what it is expected to open
// by itself. approvePath and userID belong to the test's side, playing the person on the
// provider's page.
struct Provider {
  std::string name;  // as the sandbox calls it
  std::string basePath;
  std::string authorizePath;
  std::string approvePath;
  std::string clientID;
  std::string scope;
  std::string userID;
};

// GoogleTest finds this by argument lookup, so it has to stay in Provider's namespace. Failures
// then name the provider instead of dumping the bytes of the struct.
void PrintTo(const Provider& provider, std::ostream* out) { *out << provider.name; }

const Provider kFacebook{"facebook", "/dev/facebook", "/dev/facebook/dialog/oauth", "/dev/facebook/dialog/oauth/approve",
                         "sandbox-facebook-app", "public_profile,email", "1000000001"};
const Provider kGoogle{"google", "/dev/google", "/dev/google/o/oauth2/auth", "/dev/google/o/oauth2/approve",
                       "sandbox-google-client", "openid email profile", "200000000000000000001"};

// The SDK fixture on the real clock, for the SDK's HTTP engine that the
// clients exchange their codes through; the SDK itself is not initialised.
class SignInTest : public testing::SdkTest {
 protected:
  // One sandbox for the whole test program, stopped when it exits.
  static testing::SandboxProcess* sharedSandbox() {
    // The static runs its lambda on first use and keeps the result, even a failed one. A sandbox
    // that did not start is reported there, and later tests get null and stop at the ASSERT in
    // SetUp.
    static const auto started = [] {
      auto process = std::make_unique<testing::SandboxProcess>();
      std::string error;
      if (!process->start(&error)) {
        ADD_FAILURE() << "the sandbox did not start: " << error;
        process.reset();
      }
      return process;
    }();
    return started.get();
  }

  void SetUp() override {
    sandbox_ = sharedSandbox();
    ASSERT_TRUE(sandbox_);
    // The options are filled in before the base SetUp runs, as it is the one to act on them.
    fixtureOptions.realClock = true;
    fixtureOptions.initSDK = false;
    SdkTest::SetUp();
    keychain_ = keychainOfThisMachine();
  }

  void TearDown() override {
    // The drivers are built on the host's loop, so they have to go before the base fixture is
    // taken down.
    drivers_.clear();
    SdkTest::TearDown();
  }

  linux_host::PollRunLoop& loop() { return host().loop(); }
  [[nodiscard]] std::string baseURL() const { return sandbox_->baseURL(); }
  // A fresh store on the keychain file, as a later run of the game would open it.
  std::unique_ptr<common::FileKeychainStore> keychainOfThisMachine() const {
    // The new store shares nothing in memory with keychain_, so what it reads was really written
    // to the file.
    return std::make_unique<common::FileKeychainStore>(dataDir() / "clients-keychain.json");
  }

  // A null keychain means the fixture's own. The answered reference stays good when more drivers
  // are made, because the vector moves pointers and not the drivers. base is a parameter so that a
  // test can point the client at a port where nobody answers.
  Driver& makeDriver(const Provider& provider, const std::string& base, double timeoutSeconds = 60,
                     platform::KeychainStore* keychain = nullptr) {
    platform::KeychainStore& store = keychain ? *keychain : *keychain_;
    if (provider.name == "facebook") {
      // Settings is a named variable because the driver's constructor takes non-const references,
      // to which a temporary cannot bind.
      DesktopFacebookClient::Settings settings{base + provider.basePath, provider.clientID, timeoutSeconds};
      drivers_.push_back(std::make_unique<FacebookDriver>(loop(), opener_, store, exchange_, settings));
    } else {
      DesktopGoogleClient::Settings settings{base + provider.basePath, timeoutSeconds};
      drivers_.push_back(std::make_unique<GoogleDriver>(loop(), opener_, store, exchange_, settings));
    }
    return *drivers_.back();
  }

  // Gives up with false after 20 seconds. More outcomes than asked for also end the wait, so tests
  // that expect exactly one check the size themselves.
  bool pumpUntilOutcomes(const Driver& driver, std::size_t count) {
    return loop().runUntil([&driver, count] { return driver.outcomes.size() >= count; }, 20);
  }

  // Empty if the browser was not asked for anything.
  [[nodiscard]] std::string lastOpened() const {
    return opener_.opened.empty() ? std::string() : opener_.opened.back();
  }

  // What "Continue as" does on the provider's page: the redirect address.
  [[nodiscard]] std::string approve(const Provider& provider, const std::string& authorizeURL) const {
    return sandbox_->approveAuthorization(provider.name, authorizeURL, provider.userID);
  }
  // What "Cancel" does on the provider's page: the redirect address.
  [[nodiscard]] std::string cancel(const Provider& provider, const std::string& authorizeURL) const {
    // The page's form sends back the parameters it was opened with, so the whole query is posted
    // again with cancel=1 added. That is how the redirect comes to carry the right state.
    const std::string query = authorizeURL.substr(authorizeURL.find('?') + 1);
    const auto posted = testing::postForm(baseURL() + provider.approvePath, query + "&cancel=1");
    EXPECT_EQ(posted.status, 302) << posted.body;
    return posted.location;
  }

  // Signs in through the browser; answers the page the browser showed.
  testing::Page signIn(const Provider& provider, Driver& driver) {
    // start has asked for the browser by the time it returns, so lastOpened is ready at once.
    // browse gets the loop because the listener that answers the redirect lives in this same
    // process.
    driver.start();
    const testing::Page page = browse(loop(), approve(provider, lastOpened()));
    EXPECT_TRUE(pumpUntilOutcomes(driver, 1));
    return page;
  }

  testing::SandboxProcess* sandbox_ = nullptr;
  testing::RecordingUrlOpener opener_;
  std::unique_ptr<common::FileKeychainStore> keychain_;
  net::EngineHttpExchange exchange_;
  // Declared last, so the drivers are destroyed first, ahead of the opener, keychain and exchange
  // they were given references to.
  std::vector<std::unique_ptr<Driver>> drivers_;
};

// Runs its tests once for each provider, with whatever differs between the two taken from Provider
// or hidden behind Driver.
class Flow : public SignInTest, public ::testing::WithParamInterface<Provider> {
 protected:
  const Provider& provider() const { return GetParam(); }
  // The first call makes the driver and later calls answer the same one. A test that needs another
  // address or time-out calls makeDriver itself instead.
  Driver& driver() { return drivers_.empty() ? makeDriver(provider(), baseURL()) : *drivers_.front(); }
};

TEST_P(Flow, SignsInThroughTheBrowserAndStartsSignedInNextRun) {
  Driver& client = driver();
  client.start();
  ASSERT_EQ(opener_.opened.size(), 1U);
  const std::string authorizeURL = lastOpened();
  EXPECT_EQ(testing::withoutQuery(authorizeURL), baseURL() + provider().authorizePath);
  const auto query = queryOf(authorizeURL);
  EXPECT_EQ(query.at("client_id"), provider().clientID);
  EXPECT_EQ(query.at("scope"), provider().scope);
  EXPECT_EQ(query.at("response_type"), "code");
  EXPECT_EQ(query.at("code_challenge_method"), "S256");
  // An S256 challenge is a 32-byte SHA-256 digest, which makes 43 base64url characters without
  // padding. The state has the same shape.
  EXPECT_THAT(query.at("code_challenge"), MatchesRegex("[A-Za-z0-9_-]{43}"));
  EXPECT_THAT(query.at("state"), MatchesRegex("[A-Za-z0-9_-]{43}"));
  // The listener's port differs from run to run, so it is matched by a pattern, but the host has
  // to be the loopback address.
  EXPECT_THAT(query.at("redirect_uri"), MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/callback"));

  // approve answers the redirect address without following it. Following it is left to browse,
  // which lets the test look inside the redirect first.
  const std::string location = approve(provider(), authorizeURL);
  const testing::Page page = browse(loop(), location);
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("Signed in — you can return to the game."));
  ASSERT_TRUE(pumpUntilOutcomes(client, 1));
  ASSERT_EQ(client.outcomes[0].kind, Outcome::Kind::success) << client.outcomes[0].error;

  const auto token = client.storedToken();
  ASSERT_TRUE(token);
  // The token is the provider's own: its profile endpoint knows the user.
  httplib::Client sandbox(baseURL());
  // Facebook's endpoint takes the token in the query and Google's takes it as a bearer header.
  const auto profile = provider().name == "facebook"
                           ? sandbox.Get("/graph/me?access_token=" + *token)
                           : sandbox.Get("/dev/google/userinfo", {{"Authorization", "Bearer " + *token}});
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->status, 200);
  EXPECT_THAT(profile->body, HasSubstr(provider().userID));
  // Neither the SDK's log nor the host's console saw the code or the token.
  const std::string code = queryOf(location).at("code");
  // Both are looked for because either would let a reader of the log act for the player: the code
  // before it is exchanged and the token after.
  for (const std::string& secret : {*token, code}) {
    EXPECT_THAT(logText(), Not(HasSubstr(secret)));
    for (const auto& line : host().consoleLines()) EXPECT_THAT(line, Not(HasSubstr(secret)));
  }

  // A later run: a new client on the same keychain answers without the browser.
  const auto nextRunKeychain = keychainOfThisMachine();
  EXPECT_EQ(makeDriver(provider(), baseURL(), 60, nextRunKeychain.get()).storedToken(), token);
  // Still the one address from the first run, so the second client answered from the keychain
  // alone.
  EXPECT_EQ(opener_.opened.size(), 1U);
}

TEST_P(Flow, CancelInTheBrowserReportsCancelled) {
  Driver& client = driver();
  client.start();
  // A cancellation comes back to the listener as a redirect too, and gets a proper page with
  // status 200 but other words.
  const testing::Page page = browse(loop(), cancel(provider(), lastOpened()));
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("Sign-in was cancelled."));
  ASSERT_TRUE(pumpUntilOutcomes(client, 1));
  EXPECT_EQ(client.outcomes[0].kind, Outcome::Kind::cancelled) << client.outcomes[0].error;
  EXPECT_FALSE(client.storedToken());
}

TEST_P(Flow, ForgedRedirectsAreRefusedAndTheSignInGoesOn) {
  Driver& client = driver();
  client.start();
  const std::string location = approve(provider(), lastOpened());
  const auto query = queryOf(location);
  const std::string callback = testing::withoutQuery(location);
  // The genuine code is used in several of the forgeries, so that the state, or the path, is the
  // one thing that can give them away.
  const std::string& code = query.at("code");
  const std::string& state = query.at("state");
  // Another program on this machine guessing at the listener.
  for (const std::string& forged : {
           // The states are wrong, one character short, missing and doubled. The two error
           // redirects show that a stranger cannot cancel the sign-in either, and the one with "x"
           // has the right values on the path /callbackx.
           callback + "?code=" + code + "&state=guessed",
           callback + "?code=" + code + "&state=" + state.substr(0, state.size() - 1),
           callback + "?code=" + code,
           callback + "?error=access_denied&state=guessed",
           callback + "?error=access_denied",
           callback + "?code=" + code + "&state=" + state + "&state=" + state,
           testing::withoutQuery(callback) + "x?code=" + code + "&state=" + state,
       }) {
    const testing::Page page = browse(loop(), forged);
    EXPECT_EQ(page.status, 400) << forged;
    // One turn of the loop lets an outcome that was wrongly set off come out before the list is
    // checked.
    loop().tick();
    EXPECT_THAT(client.outcomes, ::testing::IsEmpty()) << forged;
  }
  // The real redirect has to work after the forgeries, so none of them may close the listener or
  // use up the state.
  const testing::Page page = browse(loop(), location);
  EXPECT_EQ(page.status, 200);
  ASSERT_TRUE(pumpUntilOutcomes(client, 1));
  EXPECT_EQ(client.outcomes[0].kind, Outcome::Kind::success) << client.outcomes[0].error;
  EXPECT_TRUE(client.storedToken());
}

TEST_P(Flow, ACodeTheProviderRefusesReportsAnError) {
  Driver& client = driver();
  client.start();
  const std::string location = approve(provider(), lastOpened());
  // The state is kept genuine, so the listener takes the redirect and the refusal comes from the
  // token endpoint.
  const std::string tampered = testing::withoutQuery(location) + "?code=tampered-code&state=" + queryOf(location).at("state");
  EXPECT_EQ(browse(loop(), tampered).status, 200);
  ASSERT_TRUE(pumpUntilOutcomes(client, 1));
  EXPECT_EQ(client.outcomes[0].kind, Outcome::Kind::error);
  EXPECT_THAT(client.outcomes[0].error, HasSubstr("token endpoint refused the request with HTTP 400 (invalid_grant)"));
  // The error may be logged or shown, so it must not repeat the code.
  EXPECT_THAT(client.outcomes[0].error, Not(HasSubstr("tampered-code")));
  EXPECT_FALSE(client.storedToken());
}

TEST_P(Flow, AProviderThatDoesNotAnswerReportsAnError) {
  // Nothing accepts connections on this port, so the token exchange fails to connect.
  Driver& client = makeDriver(provider(), "http://127.0.0.1:" + std::to_string(testing::refusingPort()));
  client.start();
  const auto query = queryOf(lastOpened());
  // With no provider to approve anything, the redirect is put together from the opened address.
  // The page is 200 because the state matches, although the sign-in then fails.
  EXPECT_EQ(browse(loop(), query.at("redirect_uri") + "?code=some-code&state=" + query.at("state")).status, 200);
  ASSERT_TRUE(pumpUntilOutcomes(client, 1));
  EXPECT_EQ(client.outcomes[0].kind, Outcome::Kind::error);
  EXPECT_THAT(client.outcomes[0].error, HasSubstr("token endpoint did not answer"));
  EXPECT_FALSE(client.storedToken());
}

TEST_P(Flow, GivesUpAfterTheTimeOut) {
  // The fixture runs on the real clock, so the fifth of a second really passes while the loop is
  // pumped.
  Driver& client = makeDriver(provider(), baseURL(), 0.2);
  client.start();
  ASSERT_TRUE(pumpUntilOutcomes(client, 1));
  EXPECT_EQ(client.outcomes[0].kind, Outcome::Kind::error);
  EXPECT_THAT(client.outcomes[0].error, HasSubstr("timed out"));
  // The browser comes back too late: nobody listens any more.
  EXPECT_EQ(browse(loop(), approve(provider(), lastOpened())).status, 0);
  // The late redirect must not add a second report to the time-out already given.
  EXPECT_EQ(client.outcomes.size(), 1U);
  EXPECT_FALSE(client.storedToken());
}

TEST_P(Flow, ANewSignInCancelsTheOneInFlight) {
  Driver& client = driver();
  client.start();
  const std::string first = lastOpened();
  // The same client is started again while its first listener still waits for the browser.
  client.start();
  const std::string second = lastOpened();
  ASSERT_TRUE(pumpUntilOutcomes(client, 1));
  EXPECT_EQ(client.outcomes[0].kind, Outcome::Kind::cancelled) << client.outcomes[0].error;
  // A state or challenge carried over would let the redirect of the abandoned sign-in count for
  // the new one.
  EXPECT_NE(queryOf(first).at("state"), queryOf(second).at("state"));
  EXPECT_NE(queryOf(first).at("code_challenge"), queryOf(second).at("code_challenge"));

  EXPECT_EQ(browse(loop(), approve(provider(), first)).status, 0) << "the first listener is closed";
  EXPECT_EQ(browse(loop(), approve(provider(), second)).status, 200);
  // The wait is for two because the cancellation of the first sign-in already counts as one.
  ASSERT_TRUE(pumpUntilOutcomes(client, 2));
  EXPECT_EQ(client.outcomes[1].kind, Outcome::Kind::success) << client.outcomes[1].error;
}

TEST_P(Flow, ABrowserThatCannotStartIsAnErrorAfterTheCall) {
  // Set before start, since the opener is asked for the browser during that call.
  opener_.opens = false;
  Driver& client = driver();
  client.start();
  // The caller of start must not be called back while still inside it, so the failure waits for a
  // later turn of the loop.
  EXPECT_THAT(client.outcomes, ::testing::IsEmpty()) << "never from inside the call";
  ASSERT_TRUE(pumpUntilOutcomes(client, 1));
  EXPECT_EQ(client.outcomes[0].kind, Outcome::Kind::error);
  EXPECT_THAT(client.outcomes[0].error, HasSubstr("browser"));
  // The opener records the address even when it answers false, so the listener's address is known
  // and can be shown to be closed.
  EXPECT_EQ(browse(loop(), queryOf(lastOpened()).at("redirect_uri") + "?state=x").status, 0);
}

TEST_P(Flow, ABrowserThatGivesUpAfterTheCallEndsTheSignInAtOnce) {
  Driver& client = driver();
  client.start();
  // In contrast to the test before, the open itself succeeded here and the failure arrives later
  // through the watch callback.
  ASSERT_TRUE(opener_.onLaterFailure) << "the sign-in watches the browser";
  opener_.onLaterFailure("xdg-open could not open http://127.0.0.1: no application handles the address");
  // The outcome is there without pumping the loop: it is reported from inside the watch callback,
  // not left to the time-out.
  ASSERT_EQ(client.outcomes.size(), 1U) << "not at the time-out";
  EXPECT_EQ(client.outcomes[0].kind, Outcome::Kind::error);
  EXPECT_THAT(client.outcomes[0].error, HasSubstr("no application handles the address"));
  EXPECT_EQ(browse(loop(), queryOf(lastOpened()).at("redirect_uri") + "?state=x").status, 0) << "the listener is closed";
  // The callback may be called again after the sign-in has ended, and that must change nothing.
  opener_.onLaterFailure("late again");
  EXPECT_EQ(client.outcomes.size(), 1U) << "reported once";
}

// The provider's name becomes the end of the test's name, so it may hold nothing but letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(DesktopSignIn, Flow, ::testing::Values(kFacebook, kGoogle),
                         [](const auto& instance) { return instance.param.name; });

class DesktopSignInFacebook : public SignInTest {};

TEST_F(DesktopSignInFacebook, GrantsTheAskedPermissionsAndLogOutForgetsTheToken) {
  // makeDriver chooses the type by the provider's name, so with kFacebook this cast holds.
  auto& driver = static_cast<FacebookDriver&>(makeDriver(kFacebook, baseURL()));
  std::vector<platform::FacebookLoginResult> results;
  const std::vector<std::string> permissions = {"public_profile", "email", "user_photos"};
  // logIn is called directly because start asks for a fixed pair of permissions. The results land
  // in the local list and not in driver.outcomes.
  driver.client.logIn(permissions, nullptr, [&results](const auto& result) { results.push_back(result); });
  EXPECT_EQ(queryOf(lastOpened()).at("scope"), "public_profile,email,user_photos");
  EXPECT_EQ(browse(loop(), approve(kFacebook, lastOpened())).status, 200);
  ASSERT_TRUE(loop().runUntil([&results] { return !results.empty(); }, 20));
  ASSERT_EQ(results[0].outcome, platform::FacebookLoginResult::Outcome::success) << results[0].error;
  // The vectors are compared as a whole, so the third permission and the order both count.
  EXPECT_EQ(results[0].grantedPermissions, permissions);
  ASSERT_TRUE(driver.client.currentAccessToken());

  driver.client.logOut();
  EXPECT_FALSE(driver.client.currentAccessToken());
  const auto nextRunKeychain = keychainOfThisMachine();
  // A client on a fresh store finds nothing, so the log-out removed the token from the file and
  // not just from memory.
  EXPECT_FALSE(makeDriver(kFacebook, baseURL(), 60, nextRunKeychain.get()).storedToken());
}

class DesktopSignInGoogle : public SignInTest {
 protected:
  // Each call makes another driver, so a test calls it once and keeps the reference.
  GoogleDriver& google() { return static_cast<GoogleDriver&>(makeDriver(kGoogle, baseURL())); }
  // 0 stands for no answer, which keeps a lost connection apart from the 401 of a revoked token.
  [[nodiscard]] int userinfoStatus(const std::string& token) const {
    httplib::Client sandbox(baseURL());
    const auto answer = sandbox.Get("/dev/google/userinfo", {{"Authorization", "Bearer " + token}});
    return answer ? answer->status : 0;
  }
};

TEST_F(DesktopSignInGoogle, ReportsTheProfileAndKeepsTheUser) {
  GoogleDriver& driver = google();
  EXPECT_EQ(signIn(kGoogle, driver).status, 200);
  // One dispatch without an error: the client said that it was about to go to the browser, and
  // said so once.
  ASSERT_EQ(driver.dispatches.size(), 1U);
  EXPECT_FALSE(driver.dispatches[0]);
  ASSERT_EQ(driver.users.size(), 1U) << driver.outcomes[0].error;
  const platform::GoogleUser& user = driver.users[0];
  EXPECT_EQ(user.userID, "200000000000000000001");
  EXPECT_EQ(user.name, "Google Player");
  EXPECT_EQ(user.email, "gplayer@example.test");
  EXPECT_FALSE(user.accessToken.empty());
  EXPECT_FALSE(user.refreshToken.empty());

  const auto nextRunKeychain = keychainOfThisMachine();
  const auto stored = static_cast<GoogleDriver&>(makeDriver(kGoogle, baseURL(), 60, nextRunKeychain.get())).client.currentUser();
  ASSERT_TRUE(stored);
  // The user read back from the file has to agree in all five fields, the refresh token included.
  EXPECT_EQ(std::tie(stored->userID, stored->name, stored->email, stored->accessToken, stored->refreshToken),
            std::tie(user.userID, user.name, user.email, user.accessToken, user.refreshToken));
}

TEST_F(DesktopSignInGoogle, DisconnectRevokesTheGrantAndForgetsTheUser) {
  GoogleDriver& driver = google();
  signIn(kGoogle, driver);
  ASSERT_EQ(driver.users.size(), 1U) << driver.outcomes[0].error;
  const std::string token = driver.users[0].accessToken;
  // The token has to work beforehand, or the 401 at the end would prove nothing about the
  // disconnect.
  ASSERT_EQ(userinfoStatus(token), 200);

  driver.client.disconnect();
  // The report comes before the loop has turned, so it does not wait for the provider's answer to
  // the revocation.
  ASSERT_EQ(driver.disconnects.size(), 1U);
  ASSERT_TRUE(driver.disconnects[0]);
  EXPECT_EQ(driver.disconnects[0]->userID, "200000000000000000001");
  EXPECT_FALSE(driver.client.currentUser());
  const auto nextRunKeychain = keychainOfThisMachine();
  EXPECT_FALSE(makeDriver(kGoogle, baseURL(), 60, nextRunKeychain.get()).storedToken());
  // Fire and forget: the revocation lands while the loop runs.
  EXPECT_TRUE(loop().runUntil([&] { return userinfoStatus(token) == 401; }, 20));
}

TEST_F(DesktopSignInGoogle, WithoutAClientIdTheSignInStopsBeforeDispatch) {
  GoogleDriver& driver = google();
  platform::GoogleSignInCallbacks callbacks;
  callbacks.signInWillDispatch = [&driver](const auto& error) { driver.dispatches.push_back(error); };
  callbacks.didSignIn = [&driver](const auto&, const auto& error) { driver.outcomes.push_back({{}, error.value_or("")}); };
  // Configuring again replaces the callbacks from the constructor along with the client id, so the
  // two this test needs are set anew.
  driver.client.configure("", true, std::move(callbacks));
  driver.client.signIn();
  ASSERT_EQ(driver.dispatches.size(), 1U);
  // An error in the dispatch report is how the caller learns that the sign-in stopped. didSignIn
  // stays silent, even after a turn of the loop.
  EXPECT_TRUE(driver.dispatches[0]);
  EXPECT_TRUE(opener_.opened.empty());
  loop().tick();
  EXPECT_TRUE(driver.outcomes.empty());
}

class DesktopSignInStoredState : public SignInTest {};

TEST_F(DesktopSignInStoredState, UnreadableStateIsSignedOut) {
  // One text is no JSON and the other is valid JSON of the wrong kind. They are stored before the
  // clients are made, and both have to read as no sign-in rather than fail.
  keychain_->write("signin.facebook", "not json");
  keychain_->write("signin.google", R"(["not", "an", "object"])");
  EXPECT_FALSE(makeDriver(kFacebook, baseURL()).storedToken());
  EXPECT_FALSE(makeDriver(kGoogle, baseURL()).storedToken());
}

}  // namespace
}  // namespace tolvex::desktop
