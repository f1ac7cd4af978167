// The real tolvex-sandbox binary, driven over loopback through the test fixture.
#include "crypto.h"
#include "sandbox_process.h"

#include <httplib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>

namespace tolvex::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Runs the built sandbox program as a child process and checks it from outside: its HTTP answers,
// its recorded requests, its log, its output and its exit status. Most tests start it through
// SandboxProcess, whose port and base URL are used only after start has succeeded; the tests of
// options, signals and startup errors run the binary directly. This guest login opens many of the
// flows, and its device id and push key are looked for again in the log. Exit status 0 means a
// normal end, 1 a port or database that cannot be used, and 2 bad options or a bad seed file.
const json kGuestLogin = {{"pGameIdx", "10001"}, {"pIDP", "1"}, {"pDeviceId", "device-e2e"},
                          {"pOS", "linux"},      {"pPushKey", "push-key-e2e"}};

// Opens a new connection for each call. A transport error comes back as a JSON string instead of
// an object, so a caller that reads a field with value() gets an exception, which fails the test.
json post(const SandboxProcess& sandbox, const std::string& path, const json& body) {
  httplib::Client client("127.0.0.1", sandbox.port());
  const auto result = client.Post(path, body.dump(), "");
  return result ? json::parse(result->body) : json(httplib::to_string(result.error()));
}

// A function of its own because ASSERT_TRUE needs a void return; a failure leaves this helper and
// not the calling test.
void startOrFail(SandboxProcess& sandbox) {
  std::string error;
  ASSERT_TRUE(sandbox.start(&error)) << error;
}

TEST(SandboxProcess, ServesLoopbackAndRecordsExactlyWhatWasSent) {
  SandboxProcess sandbox;
  startOrFail(sandbox);
  EXPECT_GT(sandbox.port(), 0);
  EXPECT_EQ(sandbox.baseURL(), "http://127.0.0.1:" + std::to_string(sandbox.port()));

  const json login = post(sandbox, "/v1/login.aspx?", kGuestLogin);
  ASSERT_EQ(login.value("code", 0), 200) << login;
  // An array is valid JSON but not the object the route wants, so it is refused, and must be
  // recorded all the same.
  const json bad = post(sandbox, "/data/auth/authState.aspx?", json::array({1}));
  EXPECT_EQ(bad.value("code", 0), 400);

  // Requests are listed in order of arrival, with the path stripped of its "?" and the body as it
  // was sent.
  EXPECT_EQ(sandbox.receivedRequests(),
            json::array({{{"path", "/v1/login.aspx"}, {"body", kGuestLogin}},
                         {{"path", "/data/auth/authState.aspx"}, {"body", json::array({1})}}}));
  sandbox.clearReceivedRequests();
  EXPECT_EQ(sandbox.receivedRequests(), json::array());

  // Only service requests are recorded.
  httplib::Client(sandbox.baseURL()).Get("/graph/me");
  EXPECT_EQ(sandbox.receivedRequests(), json::array());
}

TEST(SandboxProcess, RecordingEndpointsAreAbsentWithoutTheFlag) {
  SandboxOptions options;
  options.recordRequests = false;
  SandboxProcess sandbox(options);
  startOrFail(sandbox);
  // Gives the sandbox something it could have recorded.
  post(sandbox, "/v1/login.aspx?", kGuestLogin);
  httplib::Client client(sandbox.baseURL());
  const auto listed = client.Get("/_sandbox/requests");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->status, 404);
  EXPECT_EQ(json::parse(listed->body).value("code", 0), 404);
  EXPECT_EQ(client.Post("/_sandbox/requests/clear")->status, 404);
  // The fixture throws instead of returning an empty list, so a sandbox that does not record
  // cannot be mistaken for one that received nothing.
  EXPECT_THROW(sandbox.receivedRequests(), std::runtime_error);
}

class SandboxProcessSignIn : public ::testing::TestWithParam<std::string> {};

// Walks through the whole sign-in: show the consent page, approve as one user, take the code from
// the redirect, exchange it together with the verifier, and read the profile with the access
// token.
TEST_P(SandboxProcessSignIn, CompletesThePkceFlowThroughTheFixture) {
  const bool facebook = GetParam() == "facebook";
  SandboxProcess sandbox;
  startOrFail(sandbox);

  // The verifier stays with the client until the token request; the authorize URL carries only the
  // challenge derived from it.
  const std::string verifier = sandbox::randomHex(32);
  // The test reads this address back as text and does not connect to it, so no listener is needed.
  const std::string redirect = "http://127.0.0.1:49152/signed-in";
  const httplib::Params query = {
      {"client_id", facebook ? "sandbox-facebook-app" : "sandbox-google-client"},
      {"redirect_uri", redirect},
      {"state", "s-1"},
      {"code_challenge", sandbox::pkceS256Challenge(verifier)},
      {"code_challenge_method", "S256"},
      {"scope", "email"},
      {"response_type", "code"}};
  const std::string authorizeURL = httplib::append_query_params(
      sandbox.baseURL() + (facebook ? "/dev/facebook/dialog/oauth" : "/dev/google/o/oauth2/auth"),
      query);
  // The user approved below, whose id the profile must return at the end.
  const std::string userId = facebook ? "1000000002" : "200000000000000000002";

  httplib::Client client(sandbox.baseURL());
  // The client already holds the host and port, so only the part after the base URL is passed.
  const auto page = client.Get(authorizeURL.substr(sandbox.baseURL().size()));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_THAT(page->body, HasSubstr(facebook ? "Continue as Second Player"
                                             : "Continue as Other Google Player"));

  const std::string location = sandbox.approveAuthorization(GetParam(), authorizeURL, userId);
  ASSERT_THAT(location, StartsWith(redirect + "?"));
  httplib::Params back;
  // The extra 1 skips the "?" after the redirect address; the assertion above made sure it is
  // there.
  httplib::detail::parse_query_text(location.substr(redirect.size() + 1), back);
  // Fatal, since the code is read through an iterator further down.
  ASSERT_EQ(back.count("code"), 1u) << location;
  EXPECT_EQ(back.find("state")->second, "s-1");

  // The redirect address and client id repeat those of the authorize request, and the verifier
  // answers its challenge.
  const auto token = client.Post(facebook ? "/dev/facebook/oauth/access_token" : "/dev/google/token",
                                 httplib::Params{{"grant_type", "authorization_code"},
                                                 {"code", back.find("code")->second},
                                                 {"redirect_uri", redirect},
                                                 {"client_id", query.find("client_id")->second},
                                                 {"code_verifier", verifier}});
  ASSERT_TRUE(token);
  ASSERT_EQ(token->status, 200) << token->body;
  const std::string accessToken = json::parse(token->body)["access_token"];

  // The providers differ here: one takes the token in the query and names the user "id", the other
  // takes a Bearer header and names the user "sub".
  const auto me = facebook ? client.Get("/graph/me?fields=id,name&access_token=" + accessToken)
                           : client.Get("/dev/google/userinfo",
                                        {{"Authorization", "Bearer " + accessToken}});
  ASSERT_TRUE(me);
  EXPECT_EQ(me->status, 200);
  EXPECT_EQ(json::parse(me->body).value(facebook ? "id" : "sub", ""), userId);

  EXPECT_THROW(sandbox.approveAuthorization(GetParam(), authorizeURL, "no-such-user"),
               std::runtime_error);
}

// The last argument names each instance after its provider, so a failure shows "facebook" or
// "google" rather than an index.
INSTANTIATE_TEST_SUITE_P(Providers, SandboxProcessSignIn, ::testing::Values("facebook", "google"),
                         [](const auto& instance) { return instance.param; });

TEST(SandboxProcess, LogHasALinePerRequestAndNoSecrets) {
  SandboxProcess sandbox;
  startOrFail(sandbox);
  const json login = post(sandbox, "/v1/login.aspx?", kGuestLogin);
  const std::string linkToken = login.value("linktoken", "");
  ASSERT_FALSE(linkToken.empty()) << login;
  // Sends the link token back, so it passes through the sandbox in an answer and again in a
  // request.
  post(sandbox, "/v1/logout.aspx?",
       {{"pGameIdx", "10001"}, {"pUserKey", login["userkey"]}, {"pLinkToken", linkToken}});

  const std::string verifier = sandbox::randomHex(32);
  const std::string location = sandbox.approveAuthorization(
      "google",
      "/dev/google/o/oauth2/auth?client_id=sandbox-google-client&redirect_uri=http%3A%2F%2F127.0.0.1%3A40000%2F"
      "&code_challenge=" + sandbox::pkceS256Challenge(verifier) + "&code_challenge_method=S256&response_type=code",
      "200000000000000000001");
  // Skips the 5 characters of "code=" and takes the rest, which relies on the code being the last
  // parameter; this request sends no state.
  const std::string code = location.substr(location.find("code=") + 5);
  httplib::Client client(sandbox.baseURL());
  const auto token = client.Post("/dev/google/token", httplib::Params{{"grant_type", "authorization_code"},
                                                                      {"code", code},
                                                                      {"redirect_uri", "http://127.0.0.1:40000/"},
                                                                      {"client_id", "sandbox-google-client"},
                                                                      {"code_verifier", verifier}});
  ASSERT_TRUE(token);
  const json tokens = json::parse(token->body);
  const std::string accessToken = tokens.value("access_token", "");
  const std::string refreshToken = tokens.value("refresh_token", "");
  ASSERT_FALSE(accessToken.empty()) << tokens;
  client.Get("/dev/google/userinfo", {{"Authorization", "Bearer " + accessToken}});
  client.Post("/dev/google/revoke", httplib::Params{{"token", refreshToken}, {"client_id", "sandbox-google-client"}});

  // Stopping lets every request finish its log line.
  sandbox.stop();
  EXPECT_EQ(sandbox.exitCode(), 0);
  const std::string log = sandbox.log();
  // The 302 line comes from the approval that the fixture posted; the others match the calls
  // above.
  for (const char* line : {"POST /v1/login.aspx 200 ", "POST /v1/logout.aspx 200 ",
                           "POST /dev/google/o/oauth2/approve 302 ", "POST /dev/google/token 200 ",
                           "GET /dev/google/userinfo 200 ", "POST /dev/google/revoke 200 "}) {
    EXPECT_THAT(log, HasSubstr(line));
  }
  // Shows that request bodies do reach the log, so the absences checked next mean that values were
  // masked, not that bodies were left out.
  EXPECT_THAT(log, HasSubstr("\"pDeviceId\":\"device-e2e\""));
  for (const std::string& secret :
       {linkToken, std::string("push-key-e2e"), code, verifier, accessToken, refreshToken}) {
    EXPECT_THAT(log, Not(HasSubstr(secret)));
  }
}

TEST(SandboxProcess, BannerPagesOnItsPortAndActionsListed) {
  SandboxProcess sandbox;
  startOrFail(sandbox);
  const json login = post(sandbox, "/v1/login.aspx?", kGuestLogin);
  const json identity = {{"pGameIdx", "10001"},
                         {"pUserKey", login.value("userkey", "")},
                         {"pLinkToken", login.value("linktoken", "")},
                         {"pIDP", "1"}};
  json listBody = identity;
  listBody["pCode"] = "main";
  const json banners = post(sandbox, "/Promotion/Info.aspx?", listBody);
  // Fatal, because banners[0] is read below.
  ASSERT_TRUE(banners.is_array() && !banners.empty()) << banners;
  const std::string url = banners[0].value("cAccessUrl", "");
  // The sandbox runs on a port known only after it starts, so the page address has to be built
  // from the real one.
  ASSERT_EQ(url, sandbox.baseURL() + "/pages/banners/news-top-portrait.html");
  const auto page = httplib::Client(sandbox.baseURL()).Get(url.substr(sandbox.baseURL().size()));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);

  json actionBody = identity;
  // The id goes back just as the list gave it.
  actionBody["pPMIdx"] = banners[0]["cPMIdx"];
  actionBody["pStage"] = "1";
  EXPECT_EQ(post(sandbox, "/Promotion/Action.aspx?", actionBody), json({{"code", 200}}));
  EXPECT_EQ(sandbox.receivedBodies("/Promotion/Info.aspx"), std::vector<json>{listBody});
  EXPECT_EQ(sandbox.receivedBodies("/Promotion/Action.aspx"), std::vector<json>{actionBody});

  const auto actions = httplib::Client(sandbox.baseURL()).Get("/_sandbox/promotion/actions");
  ASSERT_TRUE(actions);
  const json stored = json::parse(actions->body);
  ASSERT_EQ(stored.size(), 1u) << stored;
  EXPECT_EQ(stored[0]["userKey"], login["userkey"]);
  EXPECT_EQ(stored[0]["bannerId"], "201");
  // The stage was sent as the text "1" and is stored as a number.
  EXPECT_EQ(stored[0]["stage"], 1);
}

TEST(SandboxProcess, DatabaseSurvivesARestart) {
  // Declared before the sandboxes, so it is destroyed after them and the database file outlives
  // both.
  const TempDir directory("tolvex-sandbox-test");
  SandboxOptions options;
  options.databasePath = (directory.path() / "kept.db").string();
  json first;
  {
    // The inner block ends the first sandbox before the second opens the same file.
    SandboxProcess sandbox(options);
    startOrFail(sandbox);
    first = post(sandbox, "/v1/login.aspx?", kGuestLogin);
    ASSERT_EQ(first.value("code", 0), 200) << first;
  }
  SandboxProcess restarted(options);
  startOrFail(restarted);
  const json again = post(restarted, "/v1/login.aspx?", kGuestLogin);
  // The same device id has to lead to the same user, which works only if the first run's data was
  // kept.
  EXPECT_EQ(again["userkey"], first["userkey"]);
  // The token issued before the restart is still live.
  EXPECT_EQ(post(restarted, "/v1/logout.aspx?",
                 {{"pGameIdx", "10001"}, {"pUserKey", first["userkey"]},
                  {"pLinkToken", first["linktoken"]}}),
            json({{"code", 200}}));
}

TEST(SandboxProcess, StopsCleanlyOnSigtermAndSigint) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const TempDir directory("tolvex-sandbox-test");
    Pipe out = makePipe();
    // Spawned without the fixture so that the test sees the raw output and exit status. Port 0
    // lets the system choose a free port, which the printed line then names.
    ChildProcess child = ChildProcess::spawn(
        {sandboxBinaryPath(), "--port", "0", "--db", (directory.path() / "s.db").string()},
        out.writeEnd.get(), -1);
    // The parent's copy of the write end has to go, or the pipe would never report its end after
    // the child exits.
    out.writeEnd.reset();
    std::string line;
    // Waiting for this line also makes sure that the sandbox is up before it is signalled.
    ASSERT_TRUE(readLine(out.readEnd.get(), line,
                         std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_THAT(line, ::testing::MatchesRegex(
                          "tolvex-sandbox listening on http://127\\.0\\.0\\.1:[0-9]+"));
    std::string more;
    ::kill(child.pid(), signal);
    // The wait is bounded, so a sandbox that ignores the signal fails the test instead of hanging
    // it.
    const auto status = child.waitFor(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value());
    // A process killed by the signal itself would not report a normal exit with 0.
    EXPECT_EQ(exitCodeOf(*status), 0);
    // Exactly one line was printed.
    EXPECT_FALSE(readLine(out.readEnd.get(), more, std::chrono::steady_clock::now()));
    // The child has exited by now, so its output is already in the pipe and a deadline of now is
    // enough. The empty string rules out an unfinished line too.
    EXPECT_EQ(more, "");
  }
}

TEST(SandboxProcess, HelpNamesEveryOption) {
  const ProcessResult help = runProcess({sandboxBinaryPath(), "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.err, IsEmpty());
  for (const char* option : {"--port", "--db", "--seed", "--bind", "--record-requests", "--print-settings", "--help"}) {
    EXPECT_THAT(help.out, HasSubstr(option));
  }
}

TEST(SandboxProcess, BadOptionsExitWithStatusTwo) {
  // A port above 65535, an option without its value, an unknown option, and a value for a flag
  // that takes none.
  const std::vector<std::vector<std::string>> cases = {
      {"--port", "99999"}, {"--port"}, {"--frobnicate"}, {"--record-requests=yes"}};
  for (auto args : cases) {
    // `args` is a copy, so the program path can be put in front; the option itself is then at
    // index 1.
    args.insert(args.begin(), sandboxBinaryPath());
    SCOPED_TRACE(args.at(1));
    const ProcessResult result = runProcess(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.out, IsEmpty());
    EXPECT_THAT(result.err, HasSubstr("tolvex-sandbox: "));
  }
}

TEST(SandboxProcess, BadSeedFilesAreNamedAndExitWithStatusTwo) {
  const TempDir directory("tolvex-sandbox-test");
  const std::string malformed = (directory.path() / "malformed.json").string();
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // sandbox reads it.
  std::ofstream(malformed) << R"({"games": [{"name": "no key"}]})";
  const std::string banners = (directory.path() / "banners.json").string();
  std::ofstream(banners) << R"({"games": [{"gameKey": "10001"}], "bannerPlacements": [
      {"gameKey": "10001", "code": "main", "banners": [
        {"id": "1", "type": ["1"], "direction": "V", "location": "T", "page": "p"}]}]})";
  // This file is never created, and must be reported by name like the two with bad content.
  const std::string missing = (directory.path() / "missing.json").string();
  for (const std::string& seed : {malformed, banners, missing}) {
    const ProcessResult result =
        runProcess({sandboxBinaryPath(), "--port", "0", "--seed", seed, "--db",
                    (directory.path() / "s.db").string()});
    EXPECT_EQ(result.exitCode, 2) << seed;
    EXPECT_THAT(result.err, HasSubstr(seed));
  }

  SandboxOptions options;
  options.seedPath = malformed;
  SandboxProcess sandbox(options);
  std::string error;
  // The fixture reports the same failure by returning false and passing on a message that names
  // the file.
  EXPECT_FALSE(sandbox.start(&error));
  EXPECT_THAT(error, HasSubstr(malformed));
}

TEST(SandboxProcess, APortThatIsTakenIsNamedWithTheWayToAFreeOne) {
  SandboxProcess first;
  std::string error;
  ASSERT_TRUE(first.start(&error)) << error;
  const TempDir directory("tolvex-sandbox-test");
  const std::string port = std::to_string(first.port());
  // The second sandbox has a database of its own, so the port is all they compete for.
  const ProcessResult second =
      runProcess({sandboxBinaryPath(), "--port", port, "--db", (directory.path() / "s.db").string()});
  // Status 1 and not 2: the command line is valid, but the port cannot be had.
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_THAT(second.err, HasSubstr("port " + port));
  EXPECT_THAT(second.err, HasSubstr("--port 0"));
  EXPECT_THAT(second.out, IsEmpty());
}

TEST(SandboxProcess, UnusableDatabaseExitsWithStatusOne) {
  // The directory does not exist, so the database file cannot be created; the message has to name
  // the path.
  const ProcessResult result =
      runProcess({sandboxBinaryPath(), "--port", "0", "--db", "/nonexistent-dir/sandbox.db"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("/nonexistent-dir/sandbox.db"));
}

}  // namespace
}  // namespace tolvex::testing
