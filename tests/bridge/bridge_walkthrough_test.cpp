// Runs the C walk-through twice against a real sandbox: a first run that signs
// in every way and links an identity, and a restart that logs in
// automatically and signs out.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "form_post.h"
#include "sandbox_process.h"

namespace {

using tolvex::testing::SandboxProcess;

// A development Facebook token for a seeded user, got the way a browser would.
std::string facebookAccessToken(const SandboxProcess& sandbox) {
  // A fixed verifier and its S256 challenge (base64url of its SHA-256).
  const std::string verifier = "walkthrough-verifier-0123456789-abcdefghijklmnop";
  const std::string challenge = "e0LpzlKv6kgDyfNOm8W9ruYMqJfm60Ap55Qx7qHXiEc";
  const std::string authorize = sandbox.baseURL() +
                                "/dev/facebook/dialog/oauth?client_id=sandbox-facebook-app&redirect_uri=" +
                                "http%3A%2F%2F127.0.0.1%3A9%2Fcallback&state=walk&code_challenge=" + challenge +
                                "&code_challenge_method=S256&scope=public_profile&response_type=code";
  const std::string location = sandbox.approveAuthorization("facebook", authorize, "1000000001");
  std::smatch code;
  if (!std::regex_search(location, code, std::regex("[?&]code=([^&]+)"))) return {};
  const auto answer = tolvex::testing::postForm(
      sandbox.baseURL() + "/dev/facebook/oauth/access_token",
      "grant_type=authorization_code&client_id=sandbox-facebook-app&redirect_uri=" +
          std::string("http%3A%2F%2F127.0.0.1%3A9%2Fcallback") + "&code=" + code[1].str() +
          "&code_verifier=" + verifier);
  const auto json = nlohmann::json::parse(answer.body, nullptr, false);
  return json.is_object() && json.contains("access_token") ? json["access_token"].get<std::string>() : std::string();
}

// The user key the service gave the Facebook sign-in: the account that later logins link to.
std::string facebookUserKey(const nlohmann::json& requests) {
  for (const auto& request : requests) {
    if (request["path"] == "/data/auth/authState.aspx") return request["body"].value("pUserKey", "");
  }
  return {};
}

class BridgeWalkthrough : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sandbox_.start(&error)) << error;
    dir_ = std::filesystem::temp_directory_path() / ("tolvex-walk-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    const std::string base = sandbox_.baseURL();
    settings_ = dir_ / "settings.json";
    std::ofstream(settings_) << nlohmann::json{{"alphaBaseURL", base},
                                               {"serviceBaseURL", base},
                                               {"graphBaseURL", base + "/graph"},
                                               {"reachabilityHost", "127.0.0.1"},
                                               {"resourcesDir", TOLVEX_RESOURCES_DIR},
                                               {"dataDir", (dir_ / "data").string()}}
                                    .dump(2);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  tolvex::testing::ProcessResult walk(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {TOLVEX_WALKTHROUGH_BINARY, settings_.string()});
    return tolvex::testing::runProcess(arguments, std::chrono::seconds(60));
  }

  SandboxProcess sandbox_;
  std::filesystem::path dir_;
  std::filesystem::path settings_;
};

TEST_F(BridgeWalkthrough, SignsInEveryWayLinksRestoresThenLogsInAgainAfterARestart) {
  const std::string facebookToken = facebookAccessToken(sandbox_);
  ASSERT_FALSE(facebookToken.empty());

  const auto first = walk({"first", facebookToken});
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;

  // What the service was sent: the guest logins with and without the push key,
  // the Facebook identity from Graph, the check and then the link of Google.
  const auto requests = sandbox_.receivedRequests();
  std::vector<nlohmann::json> logins;
  for (const auto& request : requests) {
    if (request["path"] == "/v1/login.aspx") logins.push_back(request["body"]);
  }
  ASSERT_EQ(logins.size(), 5U) << requests.dump(2);
  EXPECT_FALSE(logins[0].contains("pPushKey"));
  EXPECT_EQ(logins[1]["pPushKey"], "deadbeef");
  EXPECT_EQ(logins[2]["pIDP"], "3");
  EXPECT_EQ(logins[2]["pUserId"], "1000000001");
  EXPECT_EQ(logins[3]["pCheckAcc"], "1");
  EXPECT_EQ(logins[3]["pIDP"], "5");
  EXPECT_EQ(logins[4]["pIsLink"], "1");
  EXPECT_FALSE(logins[4].contains("pCheckAcc"));
  // The link goes to the account signed in before: the Facebook one.
  const std::string accountKey = facebookUserKey(requests);
  EXPECT_FALSE(accountKey.empty());
  EXPECT_EQ(logins[4]["pCurrUserKey"], accountKey);

  const auto restart = walk({"restart"});
  ASSERT_EQ(restart.exitCode, 0) << restart.out << restart.err;

  // No credential of any kind reaches the log.
  for (const std::string& secret : {facebookToken, std::string("google-access-walkthrough"),
                                    std::string("google-refresh-walkthrough"), std::string("deadbeef")}) {
    EXPECT_EQ(first.out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(restart.out.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
