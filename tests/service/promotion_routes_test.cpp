/*
 * Checks the two promotion paths over real HTTP: one lists the banners for a game and a code, the
 * other stores what a player did with a banner. The fixture starts a recording sandbox for each
 * test, and its helpers post a valid body with a few members changed. Listings are compared with a
 * table of the default banners. Stored actions are read back both from the store and from an
 * endpoint that exists only while recording. Time stands still unless a test advances the clock,
 * so stored times can be compared exactly.
 */
#include "in_process_sandbox.h"
#include "raw_http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tolvex::sandbox::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

const std::string kInfo = "/Promotion/Info.aspx";
const std::string kAction = "/Promotion/Action.aspx";

// What one listed banner should contain, in the text form the answer uses. `layout` is the number
// layoutOf() gives for three members together, and `page` is only the last part of the page URL,
// without its directory and ".html".
struct ExpectedBanner {
  std::string id;
  int layout;
  std::string showSec;
  std::string oneday;
  std::string linkType;
  std::string linkUrl;
  std::string page;
};

// The default seed's banners as service/README.md documents them.
const std::map<std::string, std::vector<ExpectedBanner>> kDefaultBanners = {
    {"login",
     {{"101", 5, "0", "1", "0", "https://example.test/welcome", "welcome-portrait"},
      {"102", 7, "0", "1", "0", "https://example.test/welcome", "welcome-landscape"},
      {"103", 6, "5", "0", "", "", "season-portrait"},
      {"104", 8, "5", "0", "1", "game://event/season", "season-landscape"}}},
    {"main",
     {{"201", 1, "3", "0", "0", "https://example.test/news", "news-top-portrait"},
      {"202", 3, "3", "0", "0", "https://example.test/news", "news-top-landscape"},
      {"203", 9, "0", "1", "1", "game://shop/gems", "gems-portrait"},
      {"204", 10, "0", "1", "1", "game://shop/gems", "gems-landscape"}}},
    {"shop",
     {{"301", 11, "0", "0", "1", "game://shop/sale", "sale-portrait"},
      {"302", 12, "0", "0", "1", "game://shop/sale", "sale-landscape"},
      {"303", 2, "4", "1", "0", "https://example.test/shop/starter", "shop-strip-portrait"},
      {"304", 4, "4", "1", "0", "https://example.test/shop/starter", "shop-strip-landscape"}}},
    {"ingame",
     {{"401", 2, "5", "0", "", "", "tip-portrait"},
      {"402", 4, "5", "0", "", "", "tip-landscape"},
      {"403", 1, "2", "1", "1", "game://quest/daily", "quest-portrait-missing"},
      {"404", 3, "2", "1", "1", "game://quest/daily", "quest-landscape"}}},
};

// The layout code the SDK derives from cType, cDirection and cLocation; 0 for none.
int layoutOf(const json& banner) {
  // The three members are joined into one key: "1", "V" and "T" give "1VT", which is layout 1. A
  // missing member adds nothing, so the key is too short to be found and the result is 0.
  static const std::map<std::string, int> kCodes = {
      {"1VT", 1}, {"1VB", 2}, {"1HT", 3},  {"1HB", 4},  {"2VC", 5},  {"2VF", 6},
      {"2HC", 7}, {"2HF", 8}, {"4VC", 9}, {"4HC", 10}, {"4VF", 11}, {"4HF", 12}};
  const auto it = kCodes.find(banner.value("cType", "") + banner.value("cDirection", "") +
                              banner.value("cLocation", ""));
  return it == kCodes.end() ? 0 : it->second;
}

// `body` is a copy, so a shared base stays as it was. Members in `changes` replace those of the
// same name or are added. A null is stored as null and does not remove the member, which is how
// the tests send an explicit null.
json with(json body, const json& changes) {
  body.update(changes);
  return body;
}

// Every refusal must be an object with the code and a message in text. ASSERT returns from this
// helper alone, so a caller goes on with its next case.
void expectError(const json& answer, int code) {
  ASSERT_TRUE(answer.is_object()) << answer;
  EXPECT_EQ(answer.value("code", 0), code) << answer;
  EXPECT_TRUE(answer.contains("message") && answer["message"].is_string()) << answer;
}

class SandboxBanners : public ::testing::Test {
 protected:
  // Asks for the banners of one code in game 10001. `extra` is applied last, so it can add members
  // or spoil the two that are always sent.
  json list(const std::string& code, const json& extra = json::object()) {
    return sandbox.post(kInfo, with({{"pGameIdx", "10001"}, {"pCode", code}}, extra));
  }

  struct SignedIn {
    std::string userKey;
    std::string token;
  };
  // Signs a device in as a guest and keeps the key and token that the action path wants. A failed
  // login is reported here and gives two empty strings, so the tests using them fail as well.
  SignedIn guest(const std::string& deviceId, const std::string& gameKey = "10001") {
    const json login = sandbox.post(
        "/v1/login.aspx", json{{"pGameIdx", gameKey}, {"pIDP", "1"}, {"pDeviceId", deviceId}});
    EXPECT_EQ(login.value("code", 0), 200) << login;
    return {login.value("userkey", ""), login.value("linktoken", "")};
  }

  // On failure returns a JSON string instead of an array. It equals none of the expected lists, so
  // the comparison fails and prints this text.
  json storedActions() {
    const auto result = sandbox.http().Get("/_sandbox/promotion/actions");
    if (!result || result->status != 200) return "the actions endpoint failed";
    return json::parse(result->body);
  }

  // Recording is switched on because the actions and requests endpoints depend on it. Each test
  // gets its own sandbox, and so an empty database with just the seed.
  InProcessSandbox sandbox{true};
};

TEST_F(SandboxBanners, EachCodeListsTheDocumentedBanners) {
  for (const auto& [code, expected] : kDefaultBanners) {
    SCOPED_TRACE(code);
    const json banners = list(code);
    ASSERT_TRUE(banners.is_array()) << banners;
    ASSERT_EQ(banners.size(), expected.size()) << banners;
    // Compared by position, so the order of the banners counts as well as their contents.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const json& banner = banners[i];
      const ExpectedBanner& want = expected[i];
      SCOPED_TRACE(want.id);
      // Collects the member names to compare them as a set: a missing member and an extra one both
      // fail. Values must all be strings, numbers and flags included.
      std::set<std::string> members;
      for (const auto& [member, value] : banner.items()) {
        EXPECT_TRUE(value.is_string()) << member << " " << value;
        members.insert(member);
      }
      EXPECT_EQ(members, (std::set<std::string>{"cPMIdx", "cType", "cDirection", "cLocation",
                                                "cShowSec", "cOneday", "cAccessUrl", "cLinkType",
                                                "cLinkUrl"}));
      EXPECT_EQ(banner.value("cPMIdx", ""), want.id);
      EXPECT_EQ(layoutOf(banner), want.layout);
      EXPECT_EQ(banner.value("cShowSec", ""), want.showSec);
      EXPECT_EQ(banner.value("cOneday", ""), want.oneday);
      EXPECT_EQ(banner.value("cLinkType", ""), want.linkType);
      EXPECT_EQ(banner.value("cLinkUrl", ""), want.linkUrl);
      EXPECT_EQ(banner.value("cAccessUrl", ""),
                sandbox.baseURL() + "/pages/banners/" + want.page + ".html");
    }
  }
}

// A banner whose members match no layout would add 0 to the set and fail the last check, just as a
// layout left out would. Each code must also offer both directions, so a game held either way has
// something to show.
TEST_F(SandboxBanners, DefaultLayoutsCoverAllTwelve) {
  std::set<int> layouts;
  for (const auto& [code, expected] : kDefaultBanners) {
    std::set<std::string> directions;
    for (const json& banner : list(code)) {
      layouts.insert(layoutOf(banner));
      directions.insert(banner.value("cDirection", ""));
    }
    EXPECT_EQ(directions, (std::set<std::string>{"H", "V"})) << code;
  }
  EXPECT_EQ(layouts, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST_F(SandboxBanners, PageUrlsFollowTheHostHeader) {
  const std::string body = json{{"pGameIdx", "10001"}, {"pCode", "main"}}.dump();
  // The same server reached under another name.
  httplib::Client byName("localhost", sandbox.port());
  const auto named = byName.Post(kInfo + "?", body, "");
  ASSERT_TRUE(named);
  // The first banner of "main" is enough to show where the host comes from: same server and port,
  // but now with "localhost" in the URL.
  EXPECT_EQ(json::parse(named->body).at(0).value("cAccessUrl", ""),
            "http://localhost:" + std::to_string(sandbox.port()) +
                "/pages/banners/news-top-portrait.html");

  // The host ends up inside the page URLs, so one that cannot stand there is refused: none at all,
  // an empty one, and ones with a space, a slash or a quote, or 300 characters long.
  const std::string headers[] = {"", "Host: \r\n", "Host: bad host\r\n",
                                 "Host: 127.0.0.1/evil\r\n", "Host: a\"b\r\n",
                                 "Host: " + std::string(300, 'h') + "\r\n"};
  for (const std::string& header : headers) {
    SCOPED_TRACE(header);
    // Sent as raw bytes because httplib fills in a Host header when there is none, which would
    // hide the first case.
    RawHttpClient client(sandbox.port());
    client.send("POST /Promotion/Info.aspx? HTTP/1.1\r\n" + header +
                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    const auto answers = client.readAnswers(1, 5s);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 400);
    expectError(json::parse(answers[0].body), 400);
  }
}

TEST_F(SandboxBanners, UnknownCodesAreEmptyAndListsTheSameForAll) {
  // A code is matched exactly: another case or a trailing space makes it a different, unknown
  // code. That is not an error and gives an empty array, even for a code of 100 KiB.
  for (const std::string& code :
       {std::string("nothing"), std::string("MAIN"), std::string("main "),
        std::string(100 * 1024, 'c')}) {
    // Shortened so that the 100 KiB code does not flood the output.
    SCOPED_TRACE(code.substr(0, 10));
    EXPECT_EQ(list(code), json::array());
  }
  // Being signed in changes nothing: a list with user key and token equals the one without.
  const SignedIn player = guest("device-a");
  EXPECT_EQ(list("main", {{"pUserKey", player.userKey},
                          {"pLinkToken", player.token},
                          {"pIDP", "1"}}),
            list("main"));
  // Numbers are read as their text, as on every service path.
  EXPECT_EQ(list("main", {{"pGameIdx", 10001}}), list("main"));
}

TEST_F(SandboxBanners, ListRefusesUnknownGamesAndBadMembers) {
  expectError(list("main", {{"pGameIdx", "99999"}}), 404);
  // Null, empty text, objects and arrays are all refused for the two required members. The user
  // members are optional, but when one is present it must not be an object or an array.
  const json cases[] = {
      {{"pGameIdx", nullptr}},         {{"pGameIdx", ""}},
      {{"pGameIdx", {{"a", 1}}}},      {{"pGameIdx", json::array({"10001"})}},
      {{"pCode", nullptr}},            {{"pCode", ""}},
      {{"pCode", json::array({"main"})}}, {{"pCode", {{"main", true}}}},
      {{"pUserKey", json::object()}},  {{"pLinkToken", json::array()}},
      {{"pIDP", {{"idp", "1"}}}},
  };
  for (const json& changes : cases) {
    SCOPED_TRACE(changes.dump());
    expectError(list("main", changes), 400);
  }
}

TEST_F(SandboxBanners, ActionsAreStoredWithTheSignedInUser) {
  const SignedIn player = guest("device-a");
  EXPECT_EQ(sandbox.post(kAction, json{{"pGameIdx", "10001"},
                                       {"pUserKey", player.userKey},
                                       {"pLinkToken", player.token},
                                       {"pIDP", "1"},
                                       {"pPMIdx", "203"},
                                       {"pStage", "1"}}),
            json({{"code", 200}}));
  // The clock has not moved since the report was sent, so this is exactly the time stored with it.
  // The 90 seconds added next set the later reports apart.
  const std::int64_t firstAt = sandbox.now();
  sandbox.advanceClock(90);
  // Not signed in, no banner named; a stage written as a number.
  EXPECT_EQ(sandbox.post(kAction, json{{"pGameIdx", "10001"}, {"pStage", 2}}),
            json({{"code", 200}}));
  // A banner of another code of the game.
  EXPECT_EQ(
      sandbox.post(kAction, json{{"pGameIdx", "10001"}, {"pPMIdx", "403"}, {"pStage", "0"}}),
      json({{"code", 200}}));

  // In the order reported. Members that were not sent are stored as nullopt, not as empty text,
  // and the stage becomes a number whether it came as "1" or as 2.
  const std::vector<BannerAction> expected = {
      {"10001", player.userKey, "203", 1, firstAt},
      {"10001", std::nullopt, std::nullopt, 2, firstAt + 90},
      {"10001", std::nullopt, "403", 0, firstAt + 90},
  };
  EXPECT_EQ(sandbox.promotions().actions(), expected);
  // The endpoint shows the same rows, with null for what was not sent. The user key is pasted into
  // the JSON text as it is, and the order of members does not matter to the comparison.
  EXPECT_EQ(storedActions(), json::parse(R"([
      {"gameKey": "10001", "userKey": ")" + player.userKey + R"(", "bannerId": "203",
       "stage": 1, "reportedAt": )" + std::to_string(firstAt) + R"(},
      {"gameKey": "10001", "userKey": null, "bannerId": null, "stage": 2,
       "reportedAt": )" + std::to_string(firstAt + 90) + R"(},
      {"gameKey": "10001", "userKey": null, "bannerId": "403", "stage": 0,
       "reportedAt": )" + std::to_string(firstAt + 90) + R"(}])"));
}

TEST_F(SandboxBanners, BadActionsAreRefusedAndNotStored) {
  // A second game with a banner of its own, so that 901 exists but does not belong to the game
  // being reported for.
  sandbox.accounts().putGame("20002", "Other Game");
  sandbox.promotions().putPlacement("20002", "main",
                                    {{"901", "1", "V", "T", "0", "0", "tip-portrait", "", ""}});
  const SignedIn player = guest("device-a");
  const SignedIn other = guest("device-b");
  // The same device signed in to the other game: a valid key and token, but for the wrong game.
  const SignedIn elsewhere = guest("device-a", "20002");
  // A report that would be accepted as it stands. Each case spoils it in one respect, so the
  // refusal can be put down to that change.
  const json report = {{"pGameIdx", "10001"}, {"pPMIdx", "101"}, {"pStage", "1"}};

  struct Case {
    const char* name;
    json changes;
    int code;
  };
  // Three kinds of refusal. A game or banner that cannot be found within the game is 404. A member
  // that is missing or badly formed is 400, which includes a key without its token or the reverse.
  // A complete pair that does not match a signed-in user of this game is 401.
  const Case cases[] = {
      {"unknown game", {{"pGameIdx", "99999"}}, 404},
      {"banner of another game", {{"pPMIdx", "901"}}, 404},
      {"unknown banner", {{"pPMIdx", "999"}}, 404},
      {"huge banner id", {{"pPMIdx", std::string(100 * 1024, '1')}}, 404},
      {"no stage", {{"pStage", nullptr}}, 400},
      {"empty stage", {{"pStage", ""}}, 400},
      {"word stage", {{"pStage", "touched"}}, 400},
      {"negative stage", {{"pStage", "-1"}}, 400},
      {"fraction stage", {{"pStage", "1.5"}}, 400},
      {"stage with a space", {{"pStage", " 1"}}, 400},
      {"stage past 64 bits", {{"pStage", "99999999999999999999"}}, 400},
      {"object stage", {{"pStage", {{"v", 1}}}}, 400},
      {"array banner id", {{"pPMIdx", json::array({"101"})}}, 400},
      {"object user key", {{"pUserKey", json::object()}, {"pLinkToken", player.token}}, 400},
      {"user key without token", {{"pUserKey", player.userKey}}, 400},
      {"token without user key", {{"pLinkToken", player.token}}, 400},
      {"token of another user", {{"pUserKey", player.userKey}, {"pLinkToken", other.token}}, 401},
      {"made-up token", {{"pUserKey", player.userKey}, {"pLinkToken", "0123456789abcdef"}}, 401},
      {"unknown user key", {{"pUserKey", "U000000000000"}, {"pLinkToken", player.token}}, 401},
      {"user of another game",
       {{"pUserKey", elsewhere.userKey}, {"pLinkToken", elsewhere.token}},
       401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectError(sandbox.post(kAction, with(report, c.changes)), c.code);
  }
  // Bodies that are not a JSON object, among them "[]", which is valid JSON. Both paths refuse
  // them in the same way.
  for (const std::string body : {"", "not json", "[]", "{\"pGameIdx\":"}) {
    SCOPED_TRACE(body);
    expectError(sandbox.post(kAction, body), 400);
    expectError(sandbox.post(kInfo, body), 400);
  }
  // The refusals must leave no trace: a row stored before the checks had finished would show up
  // here.
  EXPECT_EQ(sandbox.promotions().actions(), std::vector<BannerAction>{});

  // A logged-out token no longer counts.
  sandbox.post("/v1/logout.aspx", json{{"pGameIdx", "10001"},
                                       {"pUserKey", player.userKey},
                                       {"pLinkToken", player.token}});
  // The same key and token were valid until the logout, so this 401 comes from the logout alone.
  expectError(sandbox.post(kAction, with(report, {{"pUserKey", player.userKey},
                                                  {"pLinkToken", player.token}})),
              401);
}

TEST_F(SandboxBanners, BothPathsAreRecordedAsSent) {
  const json listBody = {{"pGameIdx", "10001"}, {"pCode", "shop"}};
  // The stage is a word, so this report is answered with an error. It still has to appear in the
  // request record, with its body unchanged.
  const json refused = {{"pGameIdx", "10001"}, {"pStage", "soon"}};
  sandbox.post(kInfo, listBody);
  sandbox.post(kAction, refused);
  const auto result = sandbox.http().Get("/_sandbox/requests");
  ASSERT_TRUE(result);
  // Both requests were posted to the path with a "?" appended, but are recorded without it, and in
  // the order sent. Recording does not depend on the outcome, whereas the list of actions below
  // stays empty.
  EXPECT_EQ(json::parse(result->body),
            json::array({{{"path", kInfo}, {"body", listBody}},
                         {{"path", kAction}, {"body", refused}}}));
  EXPECT_EQ(storedActions(), json::array());
}

// Not part of the fixture, which always records. The request itself succeeds, so the 404 is the
// server's answer and not a transport failure.
TEST(SandboxBannerActions, TheEndpointExistsOnlyWhenRecording) {
  InProcessSandbox sandbox(false);
  const auto result = sandbox.http().Get("/_sandbox/promotion/actions");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 404);
}

}  // namespace
}  // namespace tolvex::sandbox::testing
