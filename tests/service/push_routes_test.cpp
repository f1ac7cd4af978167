// The push channel's routes: registration, the long poll and sending.
#include "in_process_sandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>

namespace tolvex::sandbox::testing {
namespace {

using nlohmann::json;

// Drives the push channel over real HTTP against a sandbox served inside the test process: a
// device registers its installation for a token, polls with that token and a cursor, and a sender
// posts payloads to a token or a user key. Registration comes first in each flow, since a poll or
// push needs a token the server gave out. The helpers reduce a reply to a status and parsed JSON;
// status 0 means that no HTTP answer came at all. Tests share nothing, because the fixture and its
// sandbox are built anew for each.
struct Answer {
  int status = 0;
  json body;
};

class PushRoutesTest : public ::testing::Test {
 protected:
  // With the sender key, which only the push sender needs.
  Answer post(const std::string& path, const std::string& body) {
    return postTo(sandbox, path, body, std::string("Bearer ") + InProcessSandbox::kPushSenderKey);
  }
  // Takes the sandbox as an argument so that a test can address a second server, and the header as
  // text so that it can be malformed. With an empty `authorization` no header is sent at all.
  static Answer postTo(InProcessSandbox& to, const std::string& path, const std::string& body,
                       const std::string& authorization) {
    httplib::Headers headers;
    if (!authorization.empty()) headers.emplace("Authorization", authorization);
    const auto result = to.http().Post(path, headers, body, "application/json");
    if (!result) return {};
    // Parsing without exceptions turns a body that is not JSON into a discarded value, so the
    // status can still be checked.
    return {result->status, json::parse(result->body, nullptr, false)};
  }
  Answer post(const std::string& path, const json& body) { return post(path, body.dump()); }

  // A poll on a connection of its own, for a poll that may be held.
  static Answer poll(int port, const std::string& query) {
    httplib::Client client("127.0.0.1", port);
    // A held poll sends no bytes until it is answered, so the read timeout has to outlast the time
    // a test keeps it waiting; otherwise the poll would end with status 0.
    client.set_read_timeout(60);
    const auto result = client.Get("/dev/push/poll?" + query);
    if (!result) return {};
    return {result->status, json::parse(result->body, nullptr, false)};
  }
  Answer poll(const std::string& query) { return poll(sandbox.port(), query); }

  // Sends no token, so calling it again for the same installation replaces the token it had. A
  // failed status is recorded but does not end the test.
  std::string registerDevice(const std::string& installation) {
    const Answer answer = post("/dev/push/register", json{{"installation", installation}});
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body.value("token", "");
  }

  InProcessSandbox sandbox;
};

TEST_F(PushRoutesTest, EachInstallationKeepsOneTokenOfThirtyTwoRandomBytes) {
  const std::string token = registerDevice("install-a");
  // Each byte is two hex digits, so 32 bytes make 64.
  EXPECT_THAT(token, ::testing::MatchesRegex("[0-9a-f]{64}"));
  EXPECT_NE(registerDevice("install-b"), token);

  const Answer again = post("/dev/push/register", json{{"installation", "install-a"}, {"token", token}});
  EXPECT_EQ(again.body["token"], token) << "its own token is confirmed";
  // Here install-b presents the token of install-a; it is answered with a token, but not with that
  // one.
  const Answer other = post("/dev/push/register", json{{"installation", "install-b"}, {"token", token}});
  EXPECT_NE(other.body["token"], token) << "another installation's token is not given away";

  // This comes after the checks above because it retires the token they use.
  const std::string fresh = registerDevice("install-a");
  EXPECT_NE(fresh, token) << "without its token the installation gets a new one";
  EXPECT_EQ(poll("token=" + token).status, 404) << "the replaced token is gone";
  EXPECT_EQ(poll("token=" + fresh + "&after=0").body["pushes"], json::array()) << "not held: a push is waiting";
}

TEST_F(PushRoutesTest, BadRegistrationsAreRefused) {
  // The bodies fail one step later each time: not JSON, not an object, no name, an empty name, a
  // name that is not text, a forbidden character, and 129 characters.
  const std::vector<std::string> bodies = {"not json",
                                           "[]",
                                           "{}",
                                           R"({"installation": ""})",
                                           R"({"installation": 7})",
                                           R"({"installation": "has/slash"})",
                                           R"({"installation": ")" + std::string(129, 'a') + R"("})"};
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    // The helper sends a valid sender key, so it is the body that is refused.
    EXPECT_EQ(post("/dev/push/register", body).status, 400);
  }
}

// A missing or malformed token or cursor gives 400, while a well-formed token that was never given
// out gives 404.
TEST_F(PushRoutesTest, APollNamesAKnownTokenAndACursor) {
  const std::string token = registerDevice("install-a");
  EXPECT_EQ(poll("").status, 400);
  EXPECT_EQ(poll("token=xyz").status, 400);
  EXPECT_EQ(poll("token=" + std::string(64, '0')).status, 404);
  // The token is valid here, so the 400 can only come from the cursor.
  EXPECT_EQ(poll("token=" + token + "&after=abc").status, 400);
  EXPECT_EQ(poll("token=" + token + "&after=-1").status, 400);
}

TEST_F(PushRoutesTest, PushesReachTheirDeviceInOrderAfterItsCursor) {
  const std::string token = registerDevice("install-a");
  const std::string other = registerDevice("install-b");
  for (const char* link : {"game://1", "game://2"}) {
    const Answer sent = post("/dev/push", json{{"token", token}, {"payload", {{"linktype", "app"}, {"linkurl", link}}}});
    EXPECT_EQ(sent.status, 200);
    EXPECT_EQ(sent.body["devices"], 1);
  }
  // Cursor 0 lies before the first push, so both are returned, oldest first.
  const Answer first = poll("token=" + token + "&after=0");
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(first.body["pushes"].size(), 2U);
  EXPECT_EQ(first.body["pushes"][0]["payload"]["linkurl"], "game://1");
  EXPECT_EQ(first.body["pushes"][1]["payload"]["linkurl"], "game://2");
  // The cursor is the id of the last push returned; sent back as `after`, it skips everything
  // already seen.
  EXPECT_EQ(first.body["cursor"], first.body["pushes"][1]["id"]);

  // Nothing after the cursor: the poll is held until the next push comes.
  const std::string cursor = first.body["cursor"].dump();
  // launch::async forces a thread of its own; a deferred call would make wait_for report
  // `deferred` instead of `timeout`. The lambda copies the port and uses the static poll, so it
  // does not touch the fixture from that thread.
  auto held = std::async(std::launch::async, [port = sandbox.port(), token, cursor] {
    return poll(port, "token=" + token + "&after=" + cursor);
  });
  // A timeout means that the poll is still unanswered, which is what holding looks like from
  // outside.
  EXPECT_EQ(held.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  post("/dev/push", json{{"token", other}, {"payload", {{"for", "b"}}}});
  EXPECT_EQ(held.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "not its push";
  post("/dev/push", json{{"token", token}, {"payload", {{"linkurl", "game://3"}}}});
  const Answer woken = held.get();
  // Just one push: the first two lie at or before the cursor, and the one for install-b belongs to
  // another token.
  ASSERT_EQ(woken.body["pushes"].size(), 1U);
  EXPECT_EQ(woken.body["pushes"][0]["payload"]["linkurl"], "game://3");
}

TEST_F(PushRoutesTest, APushToAUserGoesToTheRegisteredDevicesItSignedInFrom) {
  const std::string token = registerDevice("install-a");
  // Signing in with the channel's token as push key is what ties the user to the registered
  // device; the push below names only the user.
  const json login = sandbox.post("/v1/login.aspx", json{{"pGameIdx", "10001"}, {"pIDP", "1"},
                                                          {"pDeviceId", "device-1"}, {"pPushKey", token}});
  ASSERT_EQ(login["code"], 200) << login.dump();
  const std::string userKey = login["userkey"];
  const Answer sent = post("/dev/push", json{{"userKey", userKey}, {"payload", {{"linktype", "web"}}}});
  EXPECT_EQ(sent.status, 200) << sent.body.dump();
  EXPECT_EQ(sent.body["devices"], 1);
  // Without `after`, the poll still returns a push that was sent before it.
  EXPECT_EQ(poll("token=" + token).body["pushes"][0]["payload"], json({{"linktype", "web"}}));

  // This push key has the form of a token, but no registration gave it out, so the user has no
  // device to reach.
  const json unregistered = sandbox.post(
      "/v1/login.aspx",
      json{{"pGameIdx", "10001"}, {"pIDP", "1"}, {"pDeviceId", "device-2"}, {"pPushKey", std::string(64, 'e')}});
  const Answer none = post("/dev/push", json{{"userKey", unregistered["userkey"]}, {"payload", json::object()}});
  EXPECT_EQ(none.status, 404) << "its push key is no device of the channel";
}

TEST_F(PushRoutesTest, BadPushesAreRefusedAndStoreNothing) {
  const std::string token = registerDevice("install-a");
  struct Case {
    const char* name;
    json body;
    int status;
  };
  // The 5000 character text passes the form checks and fails on size, hence 413 rather than 400.
  // The two unknown receivers are well formed, hence 404.
  const std::vector<Case> cases = {
      {"no payload", {{"token", token}}, 400},
      {"payload not an object", {{"token", token}, {"payload", "hello"}}, 400},
      {"payload too large", {{"token", token}, {"payload", {{"text", std::string(5000, 'x')}}}}, 413},
      {"neither token nor user", {{"payload", json::object()}}, 400},
      {"both token and user", {{"token", token}, {"userKey", "u"}, {"payload", json::object()}}, 400},
      {"token not hex", {{"token", "zz"}, {"payload", json::object()}}, 400},
      {"token not text", {{"token", 5}, {"payload", json::object()}}, 400},
      {"unknown token", {{"token", std::string(64, 'a')}, {"payload", json::object()}}, 404},
      {"unknown user", {{"userKey", "nobody"}, {"payload", json::object()}}, 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = post("/dev/push", c.body);
    EXPECT_EQ(answer.status, c.status);
    // The JSON body repeats the HTTP status as its code.
    EXPECT_EQ(answer.body["code"], c.status);
  }
  // The explicit std::string picks the raw overload; a bare literal would convert to json just as
  // well and be ambiguous.
  EXPECT_EQ(post("/dev/push", std::string("{not json")).status, 400);
  // Several refused bodies carried this same token, so if one had been stored the poll would
  // return it beside this push.
  post("/dev/push", json{{"token", token}, {"payload", {{"n", 1}}}});
  const Answer polled = poll("token=" + token);
  ASSERT_EQ(polled.body["pushes"].size(), 1U) << "only the good push was stored";
  EXPECT_EQ(polled.body["pushes"][0]["payload"]["n"], 1);
}

TEST_F(PushRoutesTest, OnlyTheHolderOfTheSenderKeySendsAPush) {
  const std::string token = registerDevice("install-a");
  const std::string body = json{{"token", token}, {"payload", {{"linktype", "web"}, {"linkurl", "https://x.test"}}}}.dump();
  const std::string key = InProcessSandbox::kPushSenderKey;
  // Near misses: no header, no key, a wrong, longer or shorter key, another scheme or case, no
  // scheme, and two spaces. The header has to match exactly.
  for (const std::string& authorization :
       std::vector<std::string>{"", "Bearer", "Bearer ", "Bearer wrong", "Bearer " + key + "x", "Bearer " + key.substr(1),
                                "bearer " + key, "Basic " + key, key, "Bearer  " + key}) {
    SCOPED_TRACE(authorization);
    const Answer refused = postTo(sandbox, "/dev/push", body, authorization);
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body["code"], 401);
  }
  // The same body passes once the header is right, so the header alone caused the refusals.
  EXPECT_EQ(postTo(sandbox, "/dev/push", body, "Bearer " + key).status, 200);
  EXPECT_EQ(poll("token=" + token).body["pushes"].size(), 1U) << "only the push with the key was stored";
}

TEST_F(PushRoutesTest, WithoutASenderKeyNobodySendsAPush) {
  // The sender key is given at construction, so this case needs a sandbox of its own beside the
  // fixture's.
  InProcessSandbox closed(false, {}, {}, "");
  const Answer registered = postTo(closed, "/dev/push/register", json{{"installation", "a"}}.dump(), "");
  ASSERT_EQ(registered.status, 200) << "devices still register and poll";
  const std::string body = json{{"token", registered.body["token"]}, {"payload", json::object()}}.dump();
  for (const std::string authorization : {"", "Bearer ", "Bearer in-process-push-sender"}) {
    SCOPED_TRACE(authorization);
    const Answer refused = postTo(closed, "/dev/push", body, authorization);
    // 403 and not 401: no header would help, not even the key the other tests use, and the message
    // names the option that sets one.
    EXPECT_EQ(refused.status, 403);
    EXPECT_THAT(refused.body.value("message", ""), ::testing::HasSubstr("--push-sender-key"));
  }
}

}  // namespace
}  // namespace tolvex::sandbox::testing
