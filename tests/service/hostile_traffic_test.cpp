// The sandbox on a loopback port under traffic that used to break it: huge
// chunked bodies, slow clients, pipelining, half-closed clients, bursts.
#include "in_process_sandbox.h"
#include "raw_http_client.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace tolvex::sandbox::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::string guestLogin(const std::string& deviceId) {
  return json{{"pGameIdx", "10001"}, {"pIDP", "1"}, {"pDeviceId", deviceId}}.dump();
}

// A body that is not a JSON object gives 0: with exceptions off, parse() returns a discarded
// value, for which is_object() is false. No test expects 0, so an empty or garbled answer shows up
// as a plain mismatch instead of an exception.
int codeOf(const RawAnswer& answer) {
  const auto body = json::parse(answer.body, nullptr, false);
  return body.is_object() ? body.value("code", 0) : 0;
}

// One chunk in wire form, its size in hex: 65536 bytes go out as "10000", the data and a line end.
// `data` must not be empty, since a chunk of size 0 ends the body; the tests write that last chunk
// by hand.
std::string chunk(std::string_view data) {
  return fmt::format("{:x}\r\n{}\r\n", data.size(), data);
}

TEST(SandboxHostileTraffic, AChunkedBodyPastTheLimitIsRefusedBeforeItIsReadWhole) {
  InProcessSandbox sandbox;
  RawHttpClient client(sandbox.port());
  ASSERT_TRUE(client.send("POST /v1/login.aspx? HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n" +
                          chunk(guestLogin("device-chunked"))));
  // Valid JSON all along: only the size can make this fail.
  const std::string padding(64 * 1024, ' ');
  // An upper bound, not the expected amount: 1024 chunks of 64 KiB. The loop is meant to end
  // early, as soon as an answer can be read while the body is still being sent.
  const std::size_t total = 64 * 1024 * 1024;
  for (std::size_t sent = 0; sent < total && !client.readable(0ms); sent += padding.size()) {
    // A failed send ends the loop and not the test, because the server may already have answered
    // and closed its side.
    if (!client.send(chunk(padding))) break;
  }
  // Ends the body properly, so a server that had read all of it would answer with some other
  // status and fail the checks below instead of waiting for more. The result is ignored because
  // the connection may be gone by now.
  client.send("0\r\n\r\n");
  const auto answers = client.readAnswers(1, 10s);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, 413);
  EXPECT_EQ(codeOf(answers[0]), 413);
  EXPECT_TRUE(client.closedByServer(5s));
  // The log is complete only once the serving thread has been joined, which stopAndTakeLog() does
  // before it reads the stream. The logged path has lost the "?" that was sent.
  EXPECT_THAT(sandbox.stopAndTakeLog(), HasSubstr("POST /v1/login.aspx 413 "));
}

TEST(SandboxHostileTraffic, ChunkedBodiesWithinTheLimitAreServed) {
  InProcessSandbox sandbox;
  RawHttpClient client(sandbox.port());
  const std::string body = guestLogin("device-chunks");
  // The members are dumped in sorted order, so the body starts with pDeviceId and the first 10
  // bytes end inside that name. The login can succeed only if the two chunks are joined before the
  // JSON is parsed.
  client.send("POST /v1/login.aspx? HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
              chunk(body.substr(0, 10)) + chunk(body.substr(10)) + "0\r\n\r\n");
  const auto answers = client.readAnswers(1, 5s);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(codeOf(answers[0]), 200) << answers[0].body;
}

// Clients that send their head a line at a time and never finish.
class Tricklers {
 public:
  // The request lines are sent before the thread starts, and `clients_` is not changed afterwards,
  // so the thread can walk it without a lock. No blank line is ever sent, which leaves every head
  // unfinished.
  Tricklers(int port, int count) {
    for (int i = 0; i < count; ++i) {
      clients_.push_back(std::make_unique<RawHttpClient>(port));
      clients_.back()->send("POST /v1/login.aspx? HTTP/1.1\r\n");
    }
    thread_ = std::thread([this] {
      for (int line = 0; !done_; ++line) {
        for (auto& client : clients_) client->send(fmt::format("X-Line-{}: slow\r\n", line));
        std::this_thread::sleep_for(50ms);
      }
    });
  }
  // The order matters: the flag ends the loop, and the join makes sure the thread has left
  // `clients_` before the members are destroyed. The thread may first have to finish its round and
  // its 50 ms sleep.
  ~Tricklers() {
    done_ = true;
    thread_.join();
  }

 private:
  std::vector<std::unique_ptr<RawHttpClient>> clients_;
  // Atomic because the destructor writes it while the trickling thread reads it.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST(SandboxHostileTraffic, SlowClientsDoNotHoldUpOthers) {
  InProcessSandbox sandbox;
  // Far more than there are threads, on any machine.
  const Tricklers slow(sandbox.port(), 64);
  // Gives the server time to take in the slow connections and about two rounds of header lines
  // before the fast logins begin.
  std::this_thread::sleep_for(100ms);
  for (int i = 0; i < 10; ++i) {
    // If the server is held up, post() returns an object with only a transport error. That has no
    // code, so it reads as 0 and stops the test at the first login that fails.
    const json answer = sandbox.post("/v1/login.aspx", guestLogin(fmt::format("fast-{}", i)));
    ASSERT_EQ(answer.value("code", 0), 200) << answer;
  }
}

TEST(SandboxHostileTraffic, AHeadThatTakesTooLongIsAnswered408AndClosed) {
  FrontEndOptions options;
  // The limit has to cover the head as a whole. The client sends a line about every 50 ms, so a
  // timer restarted by arriving bytes would not run out.
  options.requestTimeout = 300ms;
  InProcessSandbox sandbox(false, options);
  RawHttpClient slow(sandbox.port());
  slow.send("POST /v1/login.aspx? HTTP/1.1\r\n");
  // Still trickling when the deadline passes.
  for (int line = 0; line < 100 && !slow.readable(50ms); ++line) {
    // Reached only while no answer has come. With 100 rounds of up to 50 ms, the client gives up
    // after about 5 s if the server never answers.
    slow.send(fmt::format("X-Line-{}: slow\r\n", line));
  }
  const auto answers = slow.readAnswers(1, 1s);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, 408);
  EXPECT_EQ(codeOf(answers[0]), 408);
  EXPECT_TRUE(slow.closedByServer(5s));
}

TEST(SandboxHostileTraffic, PipelinedRequestsAreAllAnsweredInOrder) {
  InProcessSandbox sandbox;
  // A short pipeline and a long one, each on a fresh connection so that leftovers of the first
  // cannot reach the second.
  for (const int count : {3, 100}) {
    SCOPED_TRACE(count);
    RawHttpClient client(sandbox.port());
    std::string requests;
    // Each unknown game is named in its own answer, which shows the order.
    for (int i = 0; i < count; ++i) {
      requests += rawPost("/v1/login.aspx?", json{{"pGameIdx", fmt::format("game-{}", i)},
                                                  {"pIDP", "1"},
                                                  {"pDeviceId", "d"}}
                                                 .dump());
    }
    // Everything is sent before the first answer is read, so the later requests are already
    // waiting while the earlier ones are handled.
    ASSERT_TRUE(client.send(requests));
    const auto answers = client.readAnswers(count, 10s);
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(codeOf(answers[i]), 404);
      // The game name is quoted inside a JSON string, so the raw body holds a backslash before
      // each quote. The closing quote is part of the match, or "game-1" would also be found in the
      // answer for "game-10".
      EXPECT_THAT(answers[i].body, HasSubstr(fmt::format("\\\"game-{}\\\"", i)));
    }
  }
}

TEST(SandboxHostileTraffic, ARequestFollowedByAHalfCloseIsAnswered) {
  InProcessSandbox sandbox;
  RawHttpClient client(sandbox.port());
  client.send(rawPost("/v1/login.aspx?", guestLogin("device-half-close")));
  // Closes only the sending direction. The server sees the end of input right after a complete
  // request and must still write its answer before it closes.
  client.shutdownWrite();
  // Asks for two answers though one is expected, so that a stray error answer caused by the end of
  // input would be counted too.
  const auto answers = client.readAnswers(2, 5s);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(codeOf(answers[0]), 200) << answers[0].body;
  EXPECT_TRUE(client.closedByServer(5s));
}

TEST(SandboxHostileTraffic, RequestsCutShortOrMalformedGetAnErrorAndAClose) {
  InProcessSandbox sandbox;
  struct Case {
    const char* bytes;
    int status;
  };
  // The first case promises 10 body bytes and sends 4, so it can be refused only once the client
  // stops sending. The others are wrong in the head itself: an unknown version, two framings at
  // once, a transfer coding besides chunked, and a length far over the limit.
  const Case cases[] = {
      {"POST /v1/login.aspx? HTTP/1.1\r\nContent-Length: 10\r\n\r\n{\"a\"", 400},  // then half-closed
      {"GET / HTTP/9.9\r\n\r\n", 400},
      {"POST /v1/login.aspx? HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
       400},
      {"POST /v1/login.aspx? HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501},
      {"POST /v1/login.aspx? HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    RawHttpClient client(sandbox.port());
    client.send(c.bytes);
    client.shutdownWrite();
    const auto answers = client.readAnswers(2, 5s);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, c.status);
    // The JSON body repeats the HTTP status, so clients that look at only one of them see the same
    // error.
    EXPECT_EQ(codeOf(answers[0]), c.status);
    EXPECT_TRUE(client.closedByServer(5s));
  }
}

TEST(SandboxHostileTraffic, ABodyAwaitingContinueIsAskedForAndServed) {
  InProcessSandbox sandbox;
  RawHttpClient client(sandbox.port());
  const std::string body = guestLogin("device-continue");
  client.send(fmt::format("POST /v1/login.aspx? HTTP/1.1\r\nExpect: 100-continue\r\n"
                          "Content-Length: {}\r\n\r\n",
                          body.size()));
  // The interim 100 is read as an answer of its own. The body is held back until it arrives, so a
  // server that waited silently for the body would fail here.
  const auto interim = client.readAnswers(1, 5s);
  ASSERT_EQ(interim.size(), 1u);
  EXPECT_EQ(interim[0].status, 100);
  client.send(body);
  const auto answers = client.readAnswers(1, 5s);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(codeOf(answers[0]), 200) << answers[0].body;
}

TEST(SandboxHostileTraffic, AnIdleConnectionIsClosedAfterItsTimeout) {
  FrontEndOptions options;
  // Applies between requests: the login below is answered first, and then the client stays silent
  // until the server closes.
  options.idleTimeout = 200ms;
  InProcessSandbox sandbox(false, options);
  RawHttpClient client(sandbox.port());
  client.send(rawPost("/v1/login.aspx?", guestLogin("device-idle")));
  ASSERT_EQ(client.readAnswers(1, 5s).size(), 1u);
  EXPECT_TRUE(client.closedByServer(5s));
}

// Lifts the soft limit to the hard one for the whole test process. Client and server share that
// process, so a thousand connections need about two thousand descriptors, more than the common
// soft limit of 1024.
void raiseOpenFileLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

TEST(SandboxHostileTraffic, ABurstOfAThousandConnectionsIsQueuedNotDropped) {
  raiseOpenFileLimit();
  std::ostringstream log;
  SandboxSetup setup;
  setup.server.log = &log;
  Sandbox sandbox(std::move(setup));
  SandboxServer& server = sandbox.server();
  const int port = server.bind("127.0.0.1", 0);

  // Nothing is accepted yet, so the listen backlog alone holds the burst.
  constexpr int kBurst = 1000;
  std::vector<pollfd> sockets;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < kBurst; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    sockets.push_back({fd, POLLOUT, 0});
  }
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  int connected = 0;
  while (connected < kBurst && std::chrono::steady_clock::now() < deadline) {
    ::poll(sockets.data(), sockets.size(), 100);
    connected = static_cast<int>(std::count_if(sockets.begin(), sockets.end(), [](const pollfd& p) {
      int error = 0;
      socklen_t length = sizeof error;
      return (p.revents & POLLOUT) &&
             getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }));
  }
  EXPECT_EQ(connected, kBurst);

  std::thread serving([&] { server.run(); });
  const std::string request = "GET /graph/me HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (const pollfd& p : sockets) {
    ::send(p.fd, request.data(), request.size(), MSG_NOSIGNAL);
  }
  int answered = 0;
  for (const pollfd& p : sockets) {
    pollfd one{p.fd, POLLIN, 0};
    char buffer[512];
    if (::poll(&one, 1, 5000) > 0 && ::recv(p.fd, buffer, sizeof buffer, 0) > 12 &&
        std::string_view(buffer, 12) == "HTTP/1.1 400") {
      ++answered;
    }
    ::close(p.fd);
  }
  EXPECT_EQ(answered, kBurst);
  server.stop();
  serving.join();
}

}  // namespace
}  // namespace tolvex::sandbox::testing
