// The front end holding a request back, as a long poll does: no thread is
// held, a wake from any thread serves it again, and its hold ends in the
// answer written at the start.
#include "http_front_end.h"
#include "raw_http_client.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvex::sandbox::testing {
namespace {

using namespace std::chrono_literals;

std::string answerWith(const std::string& body) {
  return fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n{}", body.size(), body);
}

std::string get(const std::string& target) { return fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", target); }

// A front end on one thread whose "/hold?ms=N" is held for N ms, answering
// "held" when the hold ends and "woken" when it is served a second time;
// every other target is answered at once with its own text.
class HeldServer {
 public:
  HeldServer() {
    FrontEndOptions options;
    options.threads = 1;
    frontEnd_ = std::make_unique<HttpFrontEnd>(
        options, [this](HttpRequest&& request, const Peer&) { return serve(std::move(request)); },
        [](const HttpRequest&, int status) { return fmt::format("HTTP/1.1 {} X\r\nContent-Length: 0\r\n\r\n", status); });
    port_ = frontEnd_->bind("127.0.0.1", 0);
    thread_ = std::thread([this] { frontEnd_->run(); });
  }
  ~HeldServer() { stop(); }

  void stop() {
    if (!thread_.joinable()) return;
    frontEnd_->stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::vector<RequestWaker> wakers() {
    std::lock_guard lock(mutex_);
    return wakers_;
  }
  // Waits until `count` requests are held.
  bool waitForHeld(std::size_t count) {
    for (int i = 0; i < 500; ++i) {
      if (wakers().size() >= count) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::size_t pending() {
    std::size_t count = 0;
    for (const auto& waker : wakers()) count += waker.pending() ? 1 : 0;
    return count;
  }

 private:
  HttpAnswer serve(HttpRequest request) {
    const std::string target = request.target;
    if (!target.starts_with("/hold?ms=")) return {answerWith(target), false, std::nullopt};
    if (request.headers.end() != std::find_if(request.headers.begin(), request.headers.end(),
                                             [](const auto& h) { return h.first == "X-Served"; })) {
      return {answerWith("woken"), false, std::nullopt};
    }
    request.headers.emplace_back("X-Served", "1");
    const auto duration = std::chrono::milliseconds(std::stoi(target.substr(9)));
    HttpAnswer answer{answerWith("held"), false, HttpAnswer::Hold{}};
    answer.hold->duration = duration;
    answer.hold->request = std::move(request);
    answer.hold->onHeld = [this](const RequestWaker& waker) {
      std::lock_guard lock(mutex_);
      wakers_.push_back(waker);
    };
    return answer;
  }

  std::unique_ptr<HttpFrontEnd> frontEnd_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<RequestWaker> wakers_;
};

TEST(SandboxHeldRequests, TheAnswerWrittenAtTheStartGoesOutWhenTheHoldEnds) {
  HeldServer server;
  RawHttpClient client(server.port());
  ASSERT_TRUE(client.send(get("/hold?ms=100")));
  const auto answers = client.readAnswers(1, 10s);
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(answers[0].body, "held");
  EXPECT_EQ(server.pending(), 0U) << "its waker expired with the hold";
}

TEST(SandboxHeldRequests, AWakeFromAnotherThreadServesTheRequestAgain) {
  HeldServer server;
  RawHttpClient client(server.port());
  ASSERT_TRUE(client.send(get("/hold?ms=600000")));
  ASSERT_TRUE(server.waitForHeld(1));
  EXPECT_FALSE(client.readable(50ms)) << "nothing is sent while it is held";
  std::thread([waker = server.wakers().front()] { waker.wake(); }).join();
  const auto answers = client.readAnswers(1, 10s);
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(answers[0].body, "woken");
  server.wakers().front().wake();  // a late wake is harmless
  ASSERT_TRUE(client.send(get("/after")));
  const auto next = client.readAnswers(1, 10s);
  ASSERT_EQ(next.size(), 1U);
  EXPECT_EQ(next[0].body, "/after") << "the connection serves on";
}

TEST(SandboxHeldRequests, HeldRequestsHoldNoThread) {
  HeldServer server;  // one thread
  std::vector<std::unique_ptr<RawHttpClient>> held;
  for (int i = 0; i < 50; ++i) {
    held.push_back(std::make_unique<RawHttpClient>(server.port()));
    ASSERT_TRUE(held.back()->send(get("/hold?ms=600000")));
  }
  ASSERT_TRUE(server.waitForHeld(50));
  RawHttpClient other(server.port());
  ASSERT_TRUE(other.send(get("/now")));
  const auto answers = other.readAnswers(1, 10s);
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(answers[0].body, "/now");
  EXPECT_EQ(server.pending(), 50U) << "answered while all fifty are still held";
  server.stop();  // ends with them held
  EXPECT_EQ(server.pending(), 0U);
}

TEST(SandboxHeldRequests, RequestsBehindAHeldOneOnItsConnectionWaitTheirTurn) {
  HeldServer server;
  RawHttpClient client(server.port());
  ASSERT_TRUE(client.send(get("/hold?ms=150") + get("/second")));
  const auto answers = client.readAnswers(2, 10s);
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ(answers[0].body, "held");
  EXPECT_EQ(answers[1].body, "/second");
}

TEST(SandboxHeldRequests, AClientThatLeftAndAWakeAfterTheServerWentChangeNothing) {
  auto server = std::make_unique<HeldServer>();
  {
    RawHttpClient client(server->port());
    ASSERT_TRUE(client.send(get("/hold?ms=600000")));
    ASSERT_TRUE(server->waitForHeld(1));
  }
  server->wakers().front().wake();  // answers a client that is gone
  RawHttpClient other(server->port());
  ASSERT_TRUE(other.send(get("/still")));
  const auto answers = other.readAnswers(1, 10s);
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(answers[0].body, "/still");
  const auto wakers = server->wakers();
  server.reset();
  for (const auto& waker : wakers) {
    EXPECT_FALSE(waker.pending());
    waker.wake();
  }
}

}  // namespace
}  // namespace tolvex::sandbox::testing
