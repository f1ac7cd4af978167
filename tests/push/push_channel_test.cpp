// The desktop host's push channel client against the sandbox, and against a
// channel that fails, drops its polls or answers garbage.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <memory>
#include <thread>

#include "local_servers.h"
#include "net/TolvexHttpExchange.h"
#include "sdk_fixture.h"
#include "tolvex/desktop/push_channel.h"
#include "tolvex/desktop/push_channel_protocol.h"

namespace tolvex::pushtest {
namespace {

using desktop::PushChannel;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// 64 hex digits, the form of the tokens the sandbox gives out.
const std::string kToken(64, 'c');

// The cursor tells the client where its polling begins; 0 is before the first push.
std::string registration(const std::string& token, int cursor = 0) {
  return nlohmann::json{{"code", 200}, {"token", token}, {"cursor", cursor}}.dump();
}

// The cursor is the id of the last push, and the ids before it are counted back from there. With
// cursor 6 and one push, id starts at 5 and the push gets 6; with cursor 2 and two pushes, they
// get 1 and 2.
std::string delivery(int cursor, const std::vector<nlohmann::json>& pushes) {
  nlohmann::json list = nlohmann::json::array();
  int id = cursor - static_cast<int>(pushes.size());
  for (const auto& payload : pushes) list.push_back({{"id", ++id}, {"payload", payload}});
  return nlohmann::json{{"code", 200}, {"cursor", cursor}, {"pushes", list}}.dump();
}

// The client on a headless host's real-clock loop, its exchanges on the SDK's
// HTTP engine with a short time-out; what it hands over is recorded.
class PushChannelTest : public testing::SdkTest {
 protected:
  // The options are read by SdkTest::SetUp, so they must be filled in first. A subclass that wants
  // other values sets them before calling this one, for the same reason.
  void SetUp() override {
    fixtureOptions.realClock = realClock;
    fixtureOptions.initSDK = false;
    SdkTest::SetUp();
  }

  // The address in the settings is overwritten by baseURL, so callers leave it empty. The two
  // numbers after it are the first wait between tries and the longest one, kept tiny here so that
  // retries cost the tests little time.
  std::unique_ptr<PushChannel> startChannel(const std::string& baseURL,
                                           PushChannel::Settings settings = {{}, 0.05, 0.2, 0.2},
                                           platform::KeychainStore* keychain = nullptr) {
    settings.baseURL = baseURL;
    // Without a keychain of its own a test gets the host's, which stays in place when one channel
    // is dropped and another started.
    auto channel = std::make_unique<PushChannel>(host().loop(), exchange_, keychain ? *keychain : host().keychain(),
                                                 std::move(settings),
                                                 [this](const std::string& line) { warnings.push_back(line); });
    // Tokens arrive as bytes and are recorded as hex, so that they compare directly with the text
    // the server sent.
    channel->start({[this](const std::vector<std::uint8_t>& token) { tokens.push_back(desktop::hexOf(token)); },
                    [this](const nlohmann::ordered_json& payload) { pushes.push_back(payload); }});
    return channel;
  }

  std::vector<std::string> tokens;
  std::vector<nlohmann::ordered_json> pushes;
  std::vector<std::string> warnings;
  // The waits between tries are the loop's timers: on the virtual clock when this is off.
  bool realClock = true;

 private:
  // The stalled poll in one of the tests takes 1.5 seconds so as to outlast this time-out; change
  // the two together.
  net::EngineHttpExchange exchange_{0.5};
};

class SandboxPushChannelTest : public PushChannelTest {
 protected:
  void SetUp() override {
    fixtureOptions.sandbox = true;
    PushChannelTest::SetUp();
  }
  std::string channelURL() { return sandbox().baseURL() + "/dev/push"; }
  int send(const nlohmann::json& body) { return sandbox().sendPush(body); }
};

TEST_F(SandboxPushChannelTest, ItRegistersThenHandsOverEveryPushInOrder) {
  const auto channel = startChannel(channelURL());
  ASSERT_TRUE(pumpUntil([&] { return !tokens.empty(); })) << testing::SdkFixture::logText();
  EXPECT_THAT(tokens.front(), ::testing::MatchesRegex("[0-9a-f]{64}"));
  for (const char* link : {"game://1", "game://2", "game://3"}) {
    ASSERT_EQ(send({{"token", tokens.front()}, {"payload", {{"linktype", "app"}, {"linkurl", link}}}}), 200);
  }
  // All three are awaited before comparing, since one poll may bring several pushes or just one.
  ASSERT_TRUE(pumpUntil([&] { return pushes.size() >= 3; }));
  std::vector<std::string> links;
  for (const auto& payload : pushes) links.push_back(payload["linkurl"]);
  EXPECT_THAT(links, ElementsAre("game://1", "game://2", "game://3"));
  EXPECT_EQ(send({{"token", std::string(64, '0')}, {"payload", nlohmann::json::object()}}), 404);
  EXPECT_THAT(warnings, ::testing::IsEmpty());
}

TEST_F(SandboxPushChannelTest, TheInstallationKeepsItsTokenAcrossRunsAndAStartAgainRepeatsIt) {
  auto channel = startChannel(channelURL());
  ASSERT_TRUE(pumpUntil([&] { return !tokens.empty(); }));
  // The same channel is started again with new callbacks. They are told the token too, although
  // the installation already has it.
  channel->start({[this](const std::vector<std::uint8_t>& token) { tokens.push_back(desktop::hexOf(token)); }, {}});
  ASSERT_TRUE(pumpUntil([&] { return tokens.size() == 2; }));
  // The old channel must be gone before the new one is made. A plain assignment would build the
  // new one first, and for a moment two would run.
  channel.reset();
  channel = startChannel(channelURL());
  ASSERT_TRUE(pumpUntil([&] { return tokens.size() == 3; }));
  EXPECT_THAT(tokens, ElementsAre(tokens[0], tokens[0], tokens[0]));
  // A missing item is read as an empty object, so the checks below fail with a clear message
  // rather than on a parse error.
  const auto stored = nlohmann::json::parse(host().keychain().read("push.channel").value_or("{}"));
  EXPECT_EQ(stored["token"], tokens[0]);
  EXPECT_FALSE(stored.value("installation", "").empty());
}

// The host's keychain, its reads failing.
class UnreadableKeychain : public platform::KeychainStore {
 public:
  // Lookups fail while writes and removals go through to the real store. If the channel replaced
  // the item it could not read, the real keychain would show it.
  explicit UnreadableKeychain(platform::KeychainStore& real) : real_(real) {}
  platform::KeychainLookup lookup(const std::string&) override {
    ++reads;
    // A failed read is not the same as an item that is not there: only the latter would entitle
    // the channel to create a new installation.
    return platform::KeychainLookup::failed();
  }
  bool write(const std::string& key, const std::string& value) override { return real_.write(key, value); }
  bool remove(const std::string& key) override { return real_.remove(key); }
  int reads = 0;

 private:
  platform::KeychainStore& real_;
};

TEST_F(SandboxPushChannelTest, AnUnreadableItemIsNeitherReplacedNorReadAgainOnEveryTry) {
  const std::string stored = R"({"installation":"kept-installation","token":")" + kToken + R"("})";
  ASSERT_TRUE(host().keychain().write("push.channel", stored));
  UnreadableKeychain unreadable(host().keychain());
  const auto channel = startChannel(channelURL(), {{}, 0.05, 0.2, 0.2}, &unreadable);
  // The channel still gets a token and works; the unreadable item costs it only the identity it
  // had stored.
  ASSERT_TRUE(pumpUntil([&] { return !tokens.empty(); })) << testing::SdkFixture::logText();
  EXPECT_THAT(tokens.front(), ::testing::MatchesRegex("[0-9a-f]{64}"));
  EXPECT_EQ(host().keychain().read("push.channel"), stored) << "the stored installation is the player's";
  EXPECT_THAT(warnings, ElementsAre(HasSubstr("could not be read")));
  EXPECT_EQ(unreadable.reads, 3) << "read once at the start, tried again while it fails";
}

// A channel scripted per request: register answers, then poll answers in turn;
// past the script, polls answer nothing new.
class ScriptedChannel {
 public:
  ScriptedChannel(std::vector<testing::ScriptedServer::Answer> registers,
                  std::vector<testing::ScriptedServer::Answer> polls, double firstPollStallSeconds = 0)
      : registers_(std::move(registers)),
        polls_(std::move(polls)),
        stall_(firstPollStallSeconds),
        server_([this](const testing::ReceivedRequest& request) { return answer(request); }) {}

  std::string url() const { return server_.baseURL() + "/dev/push"; }
  int registrations() const { return registered_; }
  int polls() const { return polled_; }

 private:
  // Each on a connection of its own: one the client kept would hold the
  // server's next answer back until the server gives up on it.
  testing::ScriptedServer::Answer answer(const testing::ReceivedRequest& request) {
    testing::ScriptedServer::Answer chosen = scripted(request);
    chosen.headers.emplace_back("Connection", "close");
    return chosen;
  }
  testing::ScriptedServer::Answer scripted(const testing::ReceivedRequest& request) {
    if (request.path == "/dev/push/register") {
      const int n = registered_++;
      // Past the script the last answer is repeated, so a test may give a single registration for
      // any number of tries. The list must not be empty.
      return n < static_cast<int>(registers_.size()) ? registers_[n] : registers_.back();
    }
    // Counted on arrival, before any stall, so polls() tells how many were asked and not how many
    // were answered.
    const int n = polled_++;
    if (n == 0 && stall_ > 0) std::this_thread::sleep_for(std::chrono::duration<double>(stall_));
    if (n < static_cast<int>(polls_.size())) return polls_[n];
    // A valid answer without pushes, which leaves the client polling quietly once the script has
    // run out.
    return {200, delivery(100, {})};
  }

  std::vector<testing::ScriptedServer::Answer> registers_;
  std::vector<testing::ScriptedServer::Answer> polls_;
  double stall_;
  // Atomic because the server's handler raises them while the test reads them from its own thread.
  std::atomic<int> registered_{0};
  std::atomic<int> polled_{0};
  // Last on purpose: its handler uses the members above, so they must exist before it starts and
  // still be there while it is shut down.
  testing::ScriptedServer server_;
};

TEST_F(PushChannelTest, GarbageAndFailuresAreTriedAgainAndWarnedOfOncePerOutage) {
  // Three bad registrations come before the good one: text that is not JSON, an error status, and
  // "zz", which is no hex token. The polls then begin with a negative cursor and with pushes that
  // are not a list.
  ScriptedChannel channelServer({{200, "not json"}, {500, R"({"code":500})"}, {200, registration("zz")},
                                 {200, registration(kToken)}},
                                {{200, "{\"code\":200,\"cursor\":-4,\"pushes\":[]}"},
                                 {200, R"({"code":200,"cursor":3,"pushes":"none"})"},
                                 {200, delivery(2, {{{"n", 1}}, {{"n", 2}}})}});
  const auto channel = startChannel(channelServer.url());
  ASSERT_TRUE(pumpUntil([&] { return pushes.size() == 2; })) << ::testing::PrintToString(warnings);
  EXPECT_THAT(tokens, ElementsAre(kToken));
  // Just the four scripted registrations: a garbled poll is asked again with the same token and
  // does not lead to a new one.
  EXPECT_EQ(channelServer.registrations(), 4);
  EXPECT_EQ(pushes[0]["n"], 1);
  EXPECT_EQ(pushes[1]["n"], 2);
  ASSERT_THAT(warnings, SizeIs(1)) << "one outage, until a poll came through";
  EXPECT_THAT(warnings[0], HasSubstr(channelServer.url()));
}

TEST_F(PushChannelTest, APollThatDropsIsTakenUpAgain) {
  // The first poll outlasts the client's time-out, as a cut connection would.
  ScriptedChannel channelServer({{200, registration(kToken)}}, {{200, delivery(9, {{{"never", true}}})}, {200, delivery(1, {{{"n", 1}}})}},
                                1.5);
  const auto channel = startChannel(channelServer.url());
  ASSERT_TRUE(pumpUntil([&] { return !pushes.empty(); }));
  EXPECT_EQ(pushes.front(), nlohmann::ordered_json({{"n", 1}})) << "the dropped poll's answer never counts";
  EXPECT_THAT(warnings, SizeIs(1));
}

TEST_F(PushChannelTest, AChannelThatForgotTheTokenIssuesANewOne) {
  const std::string other(64, 'd');
  // The 404 on the poll makes the client register again. The new registration starts at cursor 5,
  // and the push that follows has the id 6.
  ScriptedChannel channelServer({{200, registration(kToken)}, {200, registration(other, 5)}},
                                {{404, R"({"code":404,"message":"unknown device token"})"},
                                 {200, delivery(6, {{{"after", "new token"}}})}});
  const auto channel = startChannel(channelServer.url());
  ASSERT_TRUE(pumpUntil([&] { return !pushes.empty(); }));
  EXPECT_THAT(tokens, ElementsAre(kToken, other));
  EXPECT_EQ(pushes.front()["after"], "new token");
}

class PushChannelBackOffTest : public PushChannelTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp, which copies it into the options. On the virtual clock the waits
    // of up to 8 seconds pass only when the test advances them.
    realClock = false;
    PushChannelTest::SetUp();
  }
};

// Each registration works and each poll for its token is refused: the
// channel is asked after 1, 2, 4, 8, 8... seconds, not every second, and
// the log hears of it once.
TEST_F(PushChannelBackOffTest, PollsRefusedAfterEveryRegistrationBackOffAsFailedRegistrationsDo) {
  // One registration answer is enough, as the last one repeats. Six polls are made in all, so the
  // ten refusals do not run out; past them a poll would succeed and end the back-off.
  ScriptedChannel channelServer({{200, registration(kToken)}},
                                std::vector<testing::ScriptedServer::Answer>(10, {404, R"({"code":404})"}));
  // The first wait is 1 second and the longest 8, hence 1, 2, 4, 8 and 8 again below.
  const auto channel = startChannel(channelServer.url(), {{}, 1, 8, 0.2});
  // Polled, and the refusal on its way back: the wait starts once it is in.
  const auto refused = [&](int tries) {
    const bool polled = pumpUntil([&] { return channelServer.polls() == tries; });
    // The server counts the poll before its answer is back at the client. Advancing the clock too
    // early would move it before the client had set its timer, and the waits would no longer fit.
    settle(0.5);
    return polled;
  };
  ASSERT_TRUE(refused(1));
  int tries = 1;
  for (const double wait : {1.0, 2.0, 4.0, 8.0, 8.0}) {
    SCOPED_TRACE(wait);
    // Stops just short of the wait: for 4 seconds the clock moves 3.99 and nothing may be asked,
    // then the last 0.01 must bring the next try.
    advance(wait - 0.01);
    settle(0.1);
    EXPECT_EQ(channelServer.registrations(), tries) << "not before the wait is over";
    advance(0.01);
    ++tries;
    ASSERT_TRUE(refused(tries)) << channelServer.registrations() << " registrations, " << channelServer.polls()
                                << " polls";
    EXPECT_EQ(channelServer.registrations(), tries);
  }
  EXPECT_THAT(warnings, SizeIs(1)) << ::testing::PrintToString(warnings);
  // Six tokens: the first registration and one after each of the five waits.
  EXPECT_THAT(tokens, SizeIs(tries)) << "each registration hands its token over";
}

TEST_F(PushChannelTest, NobodyListeningMeansRetriesAndNoToken) {
  const auto channel = startChannel("http://127.0.0.1:" + std::to_string(testing::refusingPort()) + "/dev/push");
  // Long enough for several tries, with waits that begin at 0.05 and stay within 0.2 seconds, so a
  // single warning shows that repeated failures are not each reported.
  settle(0.5);
  EXPECT_THAT(tokens, ::testing::IsEmpty());
  EXPECT_THAT(warnings, SizeIs(1));
}

}  // namespace
}  // namespace tolvex::pushtest
