#include "crypto.h"
#include "in_process_sandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scratch_files.h"

#include <algorithm>
#include <future>
#include <set>
#include <sstream>
#include <thread>

namespace tolvex::sandbox::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

const std::string kLogin = "/v1/login.aspx";
const std::string kLogout = "/v1/logout.aspx";
const std::string kAuthState = "/data/auth/authState.aspx";

// A guest has provider "1" and no pUserId; the device id alone tells one guest from another within
// a game.
json guest(const std::string& deviceId) {
  return {{"pGameIdx", "10001"}, {"pOS", "android"},     {"pMarket", "GOOGLE"},
          {"pIDP", "1"},         {"pDeviceId", deviceId}, {"pTolvex_Ver", "0.8.6"},
          {"pIsNightPush", "0"}};
}

// The device id is built from the user id, so two provider users do not share a device by
// accident: user "1000000001" gets "device-of-1000000001".
json providerUser(const std::string& idp, const std::string& userId, const std::string& email) {
  return {{"pGameIdx", "10001"}, {"pIDP", idp}, {"pUserId", userId},
          {"pEmail", email},     {"pDeviceId", "device-of-" + userId}};
}

// `prefix` then `count` characters of `digits`.
bool hasShape(const std::string& text, const std::string& prefix, std::size_t count,
              std::string_view digits) {
  // The size is compared first, and the later conditions are skipped when it is wrong, so the
  // iterator offset cannot run past the end of a short text. For prefix "U" and count 12 the text
  // must have 13 characters.
  return text.size() == prefix.size() + count && text.starts_with(prefix) &&
         std::all_of(text.begin() + static_cast<std::ptrdiff_t>(prefix.size()), text.end(),
                     [&](char c) { return digits.find(c) != std::string_view::npos; });
}

// Takes the body by value, so the caller's object stays unchanged. A null in the changes is stored
// as null and does not remove the member.
json with(json body, const json& changes) {
  body.update(changes);
  return body;
}

// The fatal check comes first because value() throws on anything but an object. It leaves this
// helper only; the calling test goes on.
void expectError(const json& answer, int code) {
  ASSERT_TRUE(answer.is_object()) << answer;
  EXPECT_EQ(answer.value("code", 0), code) << answer;
  EXPECT_TRUE(answer.contains("message") && answer["message"].is_string()) << answer;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own sandbox and makes
// the accounts it needs.
class SandboxAccounts : public ::testing::Test {
 protected:
  // A failed login is reported here but does not stop the test: the caller then gets an empty key
  // if the answer has none.
  std::string loginKey(const json& body) {
    const json answer = sandbox.post(kLogin, body);
    EXPECT_EQ(answer.value("code", 0), 200) << answer;
    return answer.value("userkey", "");
  }

  InProcessSandbox sandbox;
};

TEST_F(SandboxAccounts, GuestLoginKeepsOneAccountPerDeviceAndIssuesFreshTokens) {
  const json first = sandbox.post(kLogin, guest("device-a"));
  const json second = sandbox.post(kLogin, guest("device-a"));
  const json other = sandbox.post(kLogin, guest("device-b"));

  ASSERT_EQ(first.value("code", 0), 200) << first;
  const std::string key = first["userkey"];
  EXPECT_TRUE(hasShape(key, "U", 12, "0123456789ABCDEF")) << key;
  EXPECT_EQ(second["userkey"], key);
  EXPECT_NE(other["userkey"], key);

  const std::string token = first["linktoken"];
  EXPECT_TRUE(hasShape(token, "", 64, "0123456789abcdef")) << token;
  EXPECT_NE(second["linktoken"], token);
}

TEST_F(SandboxAccounts, ProviderIdentityIsOnePerProviderAndUser) {
  const std::string facebook = loginKey(providerUser("3", "1000000001", "a@example.test"));
  // The email is empty this time and the account is still found, so the email is not part of the
  // identity.
  EXPECT_EQ(loginKey(providerUser("3", "1000000001", "")), facebook);
  EXPECT_NE(loginKey(providerUser("3", "1000000002", "")), facebook);
  // The same user id at another provider is another person.
  EXPECT_NE(loginKey(providerUser("5", "1000000001", "")), facebook);
  // A guest whose device id equals a provider user id is not that user.
  EXPECT_NE(loginKey(guest("1000000001")), facebook);
}

TEST_F(SandboxAccounts, AccountsArePerGame) {
  // Game 20002 has to be registered first, since logins for an unknown game are refused.
  sandbox.accounts().putGame("20002", "Other Game");
  const std::string inFirst = loginKey(guest("device-a"));
  const std::string inSecond = loginKey(with(guest("device-a"), {{"pGameIdx", "20002"}}));
  EXPECT_NE(inFirst, inSecond);

  // The key exists, but in the other game. The answer is 404 and not 401, so the account is looked
  // up within the game before the token counts.
  const json crossGame = sandbox.post(kLogout, json{{"pGameIdx", "20002"},
                                                    {"pUserKey", inFirst},
                                                    {"pLinkToken", "whatever"}});
  expectError(crossGame, 404);
}

TEST_F(SandboxAccounts, CheckOnlyAnswersTheExistingAccountAndNeverCreatesOne) {
  const json check = with(providerUser("5", "200000000000000000001", ""), {{"pCheckAcc", "1"}});
  // The second round would return a key if the first check had created an account.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const json answer = sandbox.post(kLogin, check);
    EXPECT_EQ(answer, json({{"code", 200}, {"userkey", ""}}));
  }

  // A real login creates the account, and the same check body then answers with its key.
  const std::string key = loginKey(providerUser("5", "200000000000000000001", ""));
  EXPECT_EQ(sandbox.post(kLogin, check), json({{"code", 200}, {"userkey", key}}));
  // Also when it comes with the link flag: checking wins and links nothing.
  const std::string guestKey = loginKey(guest("device-a"));
  const json checkWithLink = with(providerUser("3", "1000000001", ""),
                                  {{"pCheckAcc", "1"}, {"pIsLink", "1"}, {"pCurrUserKey", guestKey}});
  EXPECT_EQ(sandbox.post(kLogin, checkWithLink), json({{"code", 200}, {"userkey", ""}}));
  // The guest still has no linked identity, so the link flag had no effect.
  EXPECT_EQ(sandbox.post(kAuthState, json{{"pGameIdx", "10001"}, {"pUserKey", guestKey}}),
            json::array());
}

TEST_F(SandboxAccounts, LinkAttachesIdentitiesThatAuthStateThenLists) {
  const std::string key = loginKey(guest("device-a"));
  // Each link request names the guest account as pCurrUserKey, so both providers end up on the
  // same key.
  const auto link = [&](const std::string& idp, const std::string& user, const std::string& mail) {
    return with(providerUser(idp, user, mail), {{"pIsLink", "1"}, {"pCurrUserKey", key}});
  };

  const json linked = sandbox.post(kLogin, link("3", "1000000001", "player@example.test"));
  ASSERT_EQ(linked.value("code", 0), 200) << linked;
  EXPECT_EQ(linked["userkey"], key);
  EXPECT_TRUE(linked["linktoken"].is_string());
  ASSERT_EQ(sandbox.post(kLogin, link("5", "200000000000000000001", "g@example.test"))["code"],
            200);
  // Linking again to the same account is harmless.
  ASSERT_EQ(sandbox.post(kLogin, link("3", "1000000001", ""))["code"], 200);

  // Logging in through the linked provider now leads to the guest's account instead of creating a
  // new one.
  EXPECT_EQ(loginKey(providerUser("3", "1000000001", "")), key);
  // The address from the first link is still listed, so linking again with an empty pEmail did not
  // wipe it. Arrays compare in order, so the order of the entries counts as well.
  EXPECT_EQ(sandbox.post(kAuthState, json{{"pGameIdx", "10001"}, {"pUserKey", key}}),
            json::parse(R"([
              {"cIdp": "3", "cUserId": "1000000001", "cEmail": "player@example.test"},
              {"cIdp": "5", "cUserId": "200000000000000000001", "cEmail": "g@example.test"}
            ])"));
}

TEST_F(SandboxAccounts, LinkRefusesTakenIdentitiesAndUnknownAccounts) {
  sandbox.accounts().putGame("20002", "Other Game");
  const std::string owner = loginKey(providerUser("3", "1000000001", ""));
  const std::string other = loginKey(guest("device-b"));
  // This key is valid in game 20002 only, while the link request below is for 10001.
  const std::string otherGame = loginKey(with(guest("device-c"), {{"pGameIdx", "20002"}}));

  struct Case {
    const char* name;
    json changes;
    int code;
  };
  const Case cases[] = {
      {"identity owned by another account", {{"pCurrUserKey", other}}, 409},
      {"no pCurrUserKey", json::object(), 400},
      {"unknown pCurrUserKey", {{"pCurrUserKey", "U000000000000"}}, 404},
      {"account of another game", {{"pCurrUserKey", otherGame}}, 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The changes go on last, over a link request without pCurrUserKey. The case with an empty
    // object therefore sends none and expects 400.
    const json body = with(with(providerUser("3", "1000000001", ""), {{"pIsLink", "1"}}), c.changes);
    expectError(sandbox.post(kLogin, body), c.code);
  }
  // After all the refusals the identity must still belong to its first owner, and the other
  // account must have gained nothing.
  EXPECT_EQ(loginKey(providerUser("3", "1000000001", "")), owner);
  EXPECT_EQ(sandbox.post(kAuthState, json{{"pGameIdx", "10001"}, {"pUserKey", other}}),
            json::array());
}

TEST_F(SandboxAccounts, LogoutInvalidatesOnlyThatToken) {
  // Two logins on one device give two tokens for one account, and both are valid at the same time.
  const json first = sandbox.post(kLogin, guest("device-a"));
  const json second = sandbox.post(kLogin, guest("device-a"));
  const std::string key = first["userkey"];
  const auto logout = [&](const std::string& userKey, const std::string& token) {
    return sandbox.post(kLogout, json{{"pGameIdx", "10001"},
                                      {"pUserKey", userKey},
                                      {"pLinkToken", token},
                                      {"pTolvex_Ver", "0.8.6"},
                                      {"pDeviceId", "device-a"}});
  };

  EXPECT_EQ(logout(key, first["linktoken"]), json({{"code", 200}}));
  // The same token a second time is refused, while the token of the second login still works on
  // the next line.
  expectError(logout(key, first["linktoken"]), 401);
  EXPECT_EQ(logout(key, second["linktoken"]), json({{"code", 200}}));

  const json stranger = sandbox.post(kLogin, guest("device-b"));
  // The token is valid, but for the account of device-b. Paired with this key it gives 401, and
  // with an unknown key 404.
  expectError(logout(key, stranger["linktoken"]), 401);
  expectError(logout("U000000000000", stranger["linktoken"]), 404);
}

TEST_F(SandboxAccounts, NoTokenIsStoredAndARevokedOneOnlyAsItsHash) {
  const json login = sandbox.post(kLogin, guest("device-a"));
  const std::string token = login["linktoken"];
  const auto revoked = [&](const std::string& value) {
    return sandbox.database().read([&](Transaction& tx) {
      return tx.firstText("SELECT count(*) FROM revoked_game_tokens WHERE token_hash = ?1", value);
    });
  };
  EXPECT_EQ(revoked(sha256Hex(token)), "0");
  ASSERT_EQ(sandbox.post(kLogout, json{{"pGameIdx", "10001"}, {"pUserKey", login["userkey"]}, {"pLinkToken", token}}),
            json({{"code", 200}}));
  EXPECT_EQ(revoked(token), "0");
  EXPECT_EQ(revoked(sha256Hex(token)), "1");
}

// A token is live only as issued, for the account it was issued for.
TEST_F(SandboxAccounts, OnlyATokenSignedForTheAccountIsLive) {
  const json login = sandbox.post(kLogin, guest("device-a"));
  const std::string key = login["userkey"];
  const std::string token = login["linktoken"];
  const std::string other = loginKey(guest("device-b"));
  std::string altered = token;
  altered[40] = altered[40] == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::string userKey;
    std::string token;
  };
  const Case cases[] = {
      {"one digit changed", key, altered},
      {"signature cut off", key, token.substr(0, 32)},
      {"longer", key, token + "0"},
      {"upper case", key, [&] { std::string upper = token; std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper); return upper; }()},
      {"another account", other, token},
      {"made up", key, std::string(64, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectError(sandbox.post(kLogout, json{{"pGameIdx", "10001"}, {"pUserKey", c.userKey}, {"pLinkToken", c.token}}), 401);
  }
  EXPECT_EQ(sandbox.post(kLogout, json{{"pGameIdx", "10001"}, {"pUserKey", key}, {"pLinkToken", token}}),
            json({{"code", 200}}));
}

// The key tokens are signed with is the database's: a token outlives a restart.
TEST(SandboxAccountTokens, ATokenStaysLiveAcrossARestartAndARevocationToo) {
  const tolvex::testing::TempDir directory("tolvex-sandbox-tokens");
  const std::string path = (directory.path() / "tokens.db").string();
  std::string key;
  std::string kept;
  std::string revoked;
  {
    Database db(path);
    AccountStore accounts(db, systemSeconds);
    accounts.putGame("10001", "Sample Game");
    key = accounts.findOrCreateAccount("10001", {"1", "device-a", ""});
    kept = accounts.issueToken(key);
    revoked = accounts.issueToken(key);
    ASSERT_TRUE(accounts.revokeToken(key, revoked));
  }
  Database db(path);
  AccountStore accounts(db, systemSeconds);
  EXPECT_TRUE(accounts.isLiveToken("10001", key, kept));
  EXPECT_FALSE(accounts.isLiveToken("10001", key, revoked));
  EXPECT_FALSE(accounts.revokeToken(key, revoked));
}

// A sandbox over a database file of its own, for what only a file shows (other
// connections, a writer beside readers), answering logins without a socket.
class SandboxOnDisk {
 public:
  SandboxOnDisk() : sandbox_(setup()) {}

  const std::string& path() const { return path_; }
  Sandbox& sandbox() { return sandbox_; }
  // The answer's status line and its JSON body.
  std::pair<std::string, json> login(const json& body) {
    const std::string bytes = sandbox_.server().answer({"POST", kLogin + "?", "HTTP/1.1", {}, body.dump(), true}).bytes;
    return {bytes.substr(0, bytes.find("\r\n")), json::parse(bytes.substr(bytes.find("\r\n\r\n") + 4))};
  }

 private:
  SandboxSetup setup() {
    SandboxSetup made;
    made.databasePath = path_;
    made.server.log = &log_;
    return made;
  }

  tolvex::testing::TempDir directory_{"tolvex-sandbox-on-disk"};
  std::string path_ = (directory_.path() / "sandbox.db").string();
  std::ostringstream log_;
  Sandbox sandbox_;
};

// What a returning device's login must write: nothing, unless what it tells changed.
TEST(SandboxAccountTokens, ARepeatedLoginOfAKnownDeviceCommitsNothing) {
  SandboxOnDisk onDisk;
  // Another connection sees a new data version whenever anything is committed.
  Database observer(onDisk.path());
  const auto version = [&] { return observer.read([](Transaction& tx) { return tx.firstText("PRAGMA data_version"); }); };
  const auto login = [&](const json& body) { return onDisk.login(body).second; };
  const json device = with(guest("device-a"), {{"pPushKey", "push-1"}});
  const json provider = providerUser("3", "1000000001", "a@example.test");

  struct Step {
    const char* name;
    json body;
    bool writes;
  };
  const Step steps[] = {
      {"a new device", device, true},
      {"the same again", device, false},
      {"and again", device, false},
      {"a new push key", with(device, {{"pPushKey", "push-2"}}), true},
      {"the new push key again", with(device, {{"pPushKey", "push-2"}}), false},
      {"a new provider user", provider, true},
      {"the same user", provider, false},
      {"the same user without an e-mail", with(provider, {{"pEmail", ""}}), false},
      {"the same user with a new e-mail", with(provider, {{"pEmail", "b@example.test"}}), true},
  };
  std::set<std::string> tokens;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const auto before = version();
    const json answer = login(step.body);
    ASSERT_EQ(answer.value("code", 0), 200) << answer;
    EXPECT_TRUE(tokens.insert(answer["linktoken"]).second) << "every login has a fresh token";
    EXPECT_EQ(version() != before, step.writes);
  }
  EXPECT_EQ(onDisk.sandbox().stores().accounts.device(login(device)["userkey"], "device-a").value().pushKey, "push-1");
}

// Such a login reads alongside the writer instead of waiting for it.
TEST(SandboxAccountTokens, ARepeatedLoginDoesNotWaitForAWriter) {
  SandboxOnDisk onDisk;
  const auto login = [&] { return onDisk.login(guest("device-a")).first; };
  ASSERT_EQ(login(), "HTTP/1.1 200 OK");

  std::promise<void> writing;
  std::promise<void> release;
  std::thread writer([&] {
    onDisk.sandbox().stores().database.write([&](Transaction&) {
      writing.set_value();
      release.get_future().wait();
    });
  });
  writing.get_future().wait();
  auto repeated = std::async(std::launch::async, login);
  const bool answered = repeated.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  release.set_value();
  writer.join();
  EXPECT_TRUE(answered) << "the login waited for the writer";
  EXPECT_EQ(repeated.get(), "HTTP/1.1 200 OK");
}

TEST_F(SandboxAccounts, AuthStateOfUnknownUserIsEmptyAndOfUnknownGameAnError) {
  EXPECT_EQ(sandbox.post(kAuthState, json{{"pGameIdx", "10001"}, {"pUserKey", "U000000000000"}}),
            json::array());
  // An unknown player gives an empty list, but an unknown game is an error even for the same kind
  // of question.
  expectError(sandbox.post(kAuthState, json{{"pGameIdx", "99999"}, {"pUserKey", "U0"}}), 404);
}

TEST_F(SandboxAccounts, LoginRecordsTheDeviceFacts) {
  json body = with(guest("device-a"), {{"pOS_Ver", "14"},
                                       {"pLanguage", "fr"},
                                       {"pCountry", "FR"},
                                       {"pCarrier", "Carrier"},
                                       {"pPushKey", "push-1"},
                                       {"pDeviceType", "Pixel"},
                                       {"pGMT", "+01:00"},
                                       {"pGame_Ver", "1.2.3"},
                                       {"pIsNightPush", "1"}});
  const std::string key = loginKey(body);
  // The values are positional, so their order must follow the fields of DeviceFacts. The first
  // five are device id, push key, night push, system and system version; "0.8.6" at the end comes
  // from guest().
  const DeviceFacts expected{"device-a", "push-1", "1",     "android", "14",    "GOOGLE", "Pixel",
                             "fr",       "FR",     "Carrier", "+01:00", "1.2.3", "0.8.6"};
  EXPECT_EQ(sandbox.accounts().device(key, "device-a"), expected);

  // A second login from the same device replaces the stored push key.
  loginKey(with(body, {{"pPushKey", "push-2"}}));
  EXPECT_EQ(sandbox.accounts().device(key, "device-a").value().pushKey, "push-2");
}

TEST_F(SandboxAccounts, UnknownGameIsRefusedOnEveryPath) {
  for (const std::string& path : {kLogin, kLogout, kAuthState}) {
    SCOPED_TRACE(path);
    // The body has the fields of all three routes, so the unknown game is the one thing wrong with
    // it, whichever path it goes to.
    const json body = with(guest("device-a"), {{"pGameIdx", "99999"},
                                               {"pUserKey", "U000000000000"},
                                               {"pLinkToken", "x"}});
    expectError(sandbox.post(path, body), 404);
  }
  EXPECT_EQ(sandbox.post(kLogin, with(guest("device-a"), {{"pCheckAcc", "1"}}))["userkey"], "");
}

TEST_F(SandboxAccounts, MalformedBodiesGetAJsonError) {
  // Balanced brackets nested 100000 deep: a parser or a destructor that recursed per level could
  // exhaust the stack, yet this must end in a plain 400.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string bodies[] = {
      "", "not json", "[]", R"(["pGameIdx", "10001"])", R"("text")", "null", "{\"pGameIdx\":",
      deep, R"({"pGameIdx": {"nested": 1}, "pIDP": "1", "pDeviceId": "d"})",
      R"({"pGameIdx": "10001", "pIDP": ["1"], "pDeviceId": "d"})",
  };
  for (const std::string& path : {kLogin, kLogout, kAuthState}) {
    for (const std::string& body : bodies) {
      // Shortens the body in the trace, as the nested one is 200000 characters long.
      SCOPED_TRACE(path + " " + body.substr(0, 60));
      expectError(sandbox.post(path, body), 400);
    }
  }
  // One byte over 1 MiB, 1048577 in all. Spaces alone are not JSON either, so the 413 shows that
  // the size is judged before the content.
  expectError(sandbox.post(kLogin, std::string(1024 * 1024 + 1, ' ')), 413);
}

TEST_F(SandboxAccounts, MissingOrInvalidFieldsAreRefused) {
  // The user key has the right shape but belongs to nobody. The case with a null pLinkToken still
  // expects 400, so fields are checked before the account is looked up.
  const json logoutBody = {{"pGameIdx", "10001"}, {"pUserKey", "U000000000000"}, {"pLinkToken", "x"}};
  struct Case {
    // A reference is enough, since the paths are constants at namespace scope and outlive the
    // cases.
    const std::string& path;
    json body;
  };
  const Case cases[] = {
      {kLogin, with(guest("d"), {{"pGameIdx", nullptr}})},
      {kLogin, with(guest("d"), {{"pGameIdx", ""}})},
      {kLogin, with(guest("d"), {{"pIDP", nullptr}})},
      {kLogin, with(guest("d"), {{"pIDP", "2"}})},
      {kLogin, with(guest("d"), {{"pDeviceId", ""}})},
      {kLogin, with(guest("d"), {{"pIsNightPush", "yes"}})},
      {kLogin, with(providerUser("3", "1000000001", ""), {{"pUserId", nullptr}})},
      {kLogout, with(logoutBody, {{"pUserKey", nullptr}})},
      {kLogout, with(logoutBody, {{"pLinkToken", nullptr}})},
      {kAuthState, {{"pGameIdx", "10001"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.body.dump());
    expectError(sandbox.post(c.path, c.body), 400);
  }
  // Nothing was created on the way.
  EXPECT_EQ(sandbox.post(kLogin, with(guest("d"), {{"pCheckAcc", "1"}}))["userkey"], "");
}

TEST_F(SandboxAccounts, NumbersAndBooleansAreAcceptedAsText) {
  // Numbers are read as their digits and true as "1", so the device id 42 becomes "42".
  const json numeric = {{"pGameIdx", 10001}, {"pIDP", 1}, {"pDeviceId", 42}, {"pIsNightPush", true}};
  const std::string key = loginKey(numeric);
  EXPECT_EQ(sandbox.accounts().device(key, "42").value().nightPush, "1");
  // The same values sent as strings reach the same account, so both forms are stored alike.
  EXPECT_EQ(loginKey(guest("42")), key);
  EXPECT_EQ(sandbox.post(kLogin, json{{"pGameIdx", 10001}, {"pIDP", 1}, {"pDeviceId", 42},
                                      {"pCheckAcc", 1}}),
            json({{"code", 200}, {"userkey", key}}));
}

TEST_F(SandboxAccounts, AnyWhitespaceAndContentTypeIsAccepted) {
  const std::string pretty =
      "{\n\t\"pGameIdx\" : \"10001\",\r\n  \"pIDP\":\"1\" ,\n  \"pDeviceId\":\n\"device-a\"\n}\n";
  // The line break between the colon and the value is valid JSON and must not upset the login.
  const std::string key = sandbox.post(kLogin, pretty).value("userkey", "");
  ASSERT_FALSE(key.empty());

  // A form label (what curl sends by default) on a body far above httplib's 8 KiB form limit.
  const std::string large = with(guest("device-a"), {{"pPushKey", std::string(20000, 'k')}}).dump();
  for (const char* type : {"application/x-www-form-urlencoded", "text/plain", "application/json"}) {
    SCOPED_TRACE(type);
    const auto result = sandbox.http().Post(kLogin + "?", large, type);
    ASSERT_TRUE(result);
    // The same key as from the first body, so the large body was read in full and as JSON under
    // each content type.
    EXPECT_EQ(json::parse(result->body)["userkey"], key);
  }
}

TEST_F(SandboxAccounts, PathsMatchWithAndWithoutTheTrailingQuestionMark) {
  auto& http = sandbox.http();
  const std::string body = guest("device-a").dump();
  // Posts to both spellings directly, with an empty content type, to test the route match itself.
  for (const std::string& path : {kLogin + "?", kLogin}) {
    const auto result = http.Post(path, body, "");
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 200) << path;
    EXPECT_EQ(json::parse(result->body)["code"], 200) << path;
  }

  struct Case {
    const char* method;
    const char* path;
  };
  // A wrong method on a known path, a longer path, a path without its suffix and an unknown one
  // all give the same 404.
  for (const Case c : {Case{"GET", "/v1/login.aspx?"}, Case{"POST", "/v1/login.aspx/extra?"},
                       Case{"POST", "/v1/login?"}, Case{"POST", "/nothing"}}) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const auto result = std::string(c.method) == "GET" ? http.Get(c.path) : http.Post(c.path, body, "");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    // The body carries the code as well, so an unknown path answers in the same JSON form as the
    // routes do.
    expectError(json::parse(result->body), 404);
  }
}

TEST(SandboxRequestLog, MasksSecretsInEveryRequestLine) {
  // Not on the fixture: this test stops its sandbox to take the log, so it makes one of its own.
  InProcessSandbox sandbox;
  const json login = sandbox.post(kLogin, with(guest("device-a"), {{"pPushKey", "push-secret-1"}}));
  const std::string token = login["linktoken"];
  sandbox.post(kLogout, json{{"pGameIdx", "10001"}, {"pUserKey", login["userkey"]},
                             {"pLinkToken", token}});
  // Puts one secret in the query string and one in a header, places other than the JSON body. The
  // request itself fails, and the log shows it with status 400.
  sandbox.http().Get("/graph/me?fields=id&access_token=graph-secret-2",
                     {{"Authorization", "Bearer header-secret-3"}});

  const std::string log = sandbox.stopAndTakeLog();
  EXPECT_THAT(log, HasSubstr("POST /v1/login.aspx 200 "));
  // The device id stays readable, so the log still carries body members and just the secrets are
  // masked.
  EXPECT_THAT(log, HasSubstr("\"pDeviceId\":\"device-a\""));
  EXPECT_THAT(log, HasSubstr("GET /graph/me 400 "));
  for (const std::string& secret : {token, std::string("push-secret-1"),
                                    std::string("graph-secret-2"), std::string("header-secret-3")}) {
    EXPECT_THAT(log, ::testing::Not(HasSubstr(secret)));
  }
  // Three requests were sent, so three line ends are expected: one line for each request, with no
  // break inside it.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
}

}  // namespace
}  // namespace tolvex::sandbox::testing
