// Two logins under way at once: nothing serialises them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "local_servers.h"
#include "login_flow_test.h"

namespace tolvex::flowtest {
namespace {

using ConcurrentLoginTest = LoginFlowTest;

// Holds the first request's answer until the test opens it.
class Gate {
 public:
  void wait() {
    // The predicate makes the order irrelevant: a gate opened before anyone waits lets the caller
    // straight through, and spurious wake-ups go back to waiting.
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  void open() {
    {
      // Setting the flag under the mutex keeps the change from falling between a waiter's check
      // and its sleep, where the notification would be lost.
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  ~Gate() { open(); }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST_F(ConcurrentLoginTest, BothCompleteEachWithItsOwnEventInArrivalOrder) {
  Gate firstAnswer;
  std::mutex mutex;
  int received = 0;
  testing::ScriptedServer service([&](const testing::ReceivedRequest&) {
    int order = 0;
    {
      // Released before the gate is waited on; held any longer, it would block the second request
      // here and neither login could finish.
      std::lock_guard lock(mutex);
      order = ++received;
    }
    if (order == 1) {
      firstAnswer.wait();
      return testing::ScriptedServer::Answer{200, R"({"code": 200, "userkey": "FIRST", "linktoken": "first-token-5d2e"})"};
    }
    return testing::ScriptedServer::Answer{200, R"({"code": 503})"};
  });
  useServiceURL(service.baseURL());
  rememberSecret("first-token-5d2e");

  ASSERT_EQ(TolvexSDK::Login(kPlatformGuest), kPlatformGuest);
  // The second login starts after the first request has arrived, which makes sure the held answer
  // belongs to the first.
  ASSERT_TRUE(pumpUntil([&] { return service.requests().size() == 1; })) << "the first request never arrived";
  ASSERT_EQ(TolvexSDK::Login(kPlatformGuest), kPlatformGuest);

  ASSERT_TRUE(waitForTrace(1)) << logText();
  // The second login's failure is reported while the first is still held, so neither waits for the
  // other.
  EXPECT_EQ(trace, std::vector<std::string>{"didFailedLogin:503"});
  EXPECT_TRUE(isEmpty(user()->platformUID()));

  firstAnswer.open();
  ASSERT_TRUE(waitForTrace(2)) << logText();
  EXPECT_EQ(trace, (std::vector<std::string>{"didFailedLogin:503", "didFinishedLogin"}));
  // The late answer still updates the record its request was sent for.
  EXPECT_EQ(user()->platformUID(), "FIRST");
  EXPECT_EQ(user()->cachedPlatformUID(), "FIRST");
  EXPECT_EQ(cachedPlatformType(), "1000");
  EXPECT_EQ(service.requests().size(), 2U);
}

}  // namespace
}  // namespace tolvex::flowtest
