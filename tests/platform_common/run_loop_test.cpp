// What every system's run loop does alike: tasks, timers on both clocks,
// the simulated clock, waking from another thread, going away.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tolvex/system/services.h"

namespace tolvex {
namespace {

using ::testing::ElementsAre;
using Mode = system::RunLoop::ClockMode;

constexpr double kGenerous = 10.0;  // seconds a test may wait before it counts as failed

TEST(SystemRunLoop, TasksRunInPostingOrderAndTasksTheyPostWaitForTheNextTurn) {
  system::RunLoop loop;
  std::vector<std::string> ran;
  // A turn runs only what was queued when it began. "nested" is queued while "a" runs, so it comes
  // after "b" and "c" and waits for the second tick.
  loop.post([&] {
    ran.push_back("a");
    loop.post([&] { ran.push_back("nested"); });
  });
  loop.post([&] { ran.push_back("b"); });
  loop.post([&] { ran.push_back("c"); });
  loop.tick();
  EXPECT_THAT(ran, ElementsAre("a", "b", "c"));
  loop.tick();
  EXPECT_THAT(ran, ElementsAre("a", "b", "c", "nested"));
}

TEST(SystemRunLoop, SelfRepostingTaskRunsOncePerTurn) {
  system::RunLoop loop;
  int runs = 0;
  // The function has a name so that its body can post it again. A tick that ran until the queue
  // was empty would never return here.
  std::function<void()> again = [&] {
    ++runs;
    loop.post(again);
  };
  loop.post(again);
  loop.tick();
  loop.tick();
  EXPECT_EQ(runs, 2);
}

TEST(SystemRunLoop, TimersRunByDueTimeThenSchedulingOrder) {
  system::RunLoop loop(Mode::simulated);
  std::vector<std::string> ran;
  // The timers are scheduled out of order on purpose. The two due at 2 keep their scheduling
  // order, and all four fall within the advance of 5.
  loop.postAfter(2, [&] { ran.push_back("2-first"); });
  loop.postAfter(1, [&] { ran.push_back("1"); });
  loop.postAfter(2, [&] { ran.push_back("2-second"); });
  loop.postAfter(0, [&] { ran.push_back("0"); });
  loop.advance(5);
  EXPECT_THAT(ran, ElementsAre("0", "1", "2-first", "2-second"));
}

TEST(SystemRunLoop, SimulatedTimerRunsOnlyOnceTheClockReachesItsDueTime) {
  system::RunLoop loop(Mode::simulated);
  std::vector<double> seen;
  loop.postAfter(2, [&] { seen.push_back(loop.now()); });
  EXPECT_EQ(loop.now(), 0);
  // 1.5 and 0.5 are exact in binary, so their sum is exactly 2.0 and the clock can be compared for
  // equality.
  loop.advance(1.5);
  loop.tick();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(loop.now(), 1.5);
  loop.advance(0.5);
  EXPECT_THAT(seen, ElementsAre(2.0));
  EXPECT_EQ(loop.now(), 2.0);
}

TEST(SystemRunLoop, AdvanceRunsNestedTimersAndTheirTasksAtTheirOwnTimes) {
  system::RunLoop loop(Mode::simulated);
  std::vector<std::pair<std::string, double>> ran;
  const auto record = [&](const std::string& what) { ran.emplace_back(what, loop.now()); };
  // Within advance(3), "outer" runs at 1, and its task and that task's own task both run before
  // the clock moves on. "inner" is due at 1 + 1 = 2; "too late" is due at 1 + 5 = 6 and stays
  // pending.
  loop.postAfter(1, [&] {
    record("outer");
    loop.post([&] {
      record("task");
      loop.post([&] { record("task of task"); });
    });
    loop.postAfter(1, [&] { record("inner"); });
    loop.postAfter(5, [&] { record("too late"); });
  });
  loop.advance(3);
  using P = std::pair<std::string, double>;
  EXPECT_THAT(ran, ElementsAre(P{"outer", 1}, P{"task", 1}, P{"task of task", 1}, P{"inner", 2}));
  // The clock ends at the full 3 seconds, not at the last timer that ran.
  EXPECT_EQ(loop.now(), 3);
}

TEST(SystemRunLoop, RealTimeTimersFireWhileTheSimulatedClockStandsStill) {
  system::RunLoop loop(Mode::simulated);
  std::vector<std::string> ran;
  loop.postAfterRealTime(0.04, [&] { ran.push_back("40ms"); });
  loop.postAfterRealTime(0.02, [&] { ran.push_back("20ms"); });
  // Nothing advances the simulated clock, so this timer never comes due. The runFor below lets
  // another 10 ms of real time pass, in which it would fire if it followed the wrong clock.
  loop.postAfter(0.01, [&] { ran.push_back("simulated"); });
  EXPECT_TRUE(loop.runUntil([&] { return ran.size() >= 2; }, kGenerous));
  loop.runFor(0.01);
  EXPECT_THAT(ran, ElementsAre("20ms", "40ms"));
  EXPECT_EQ(loop.now(), 0);
}

TEST(SystemRunLoop, RealClockTimersFireByPumping) {
  system::RunLoop loop(Mode::real);
  std::vector<std::string> ran;
  // The real clock has no agreed starting value, so the check at the end is relative to this
  // reading.
  const double start = loop.now();
  loop.postAfter(0.03, [&] { ran.push_back("30ms"); });
  loop.postAfterRealTime(0.01, [&] { ran.push_back("10ms"); });
  EXPECT_TRUE(loop.runUntil([&] { return ran.size() == 2; }, kGenerous));
  EXPECT_THAT(ran, ElementsAre("10ms", "30ms"));
  EXPECT_GE(loop.now(), start + 0.03);
}

TEST(SystemRunLoop, CancelledTimersNeverRun) {
  system::RunLoop loop(Mode::simulated);
  bool ran = false;
  const auto simulated = loop.postAfter(1, [&] { ran = true; });
  const auto realTime = loop.postAfterRealTime(0.001, [&] { ran = true; });
  loop.cancel(simulated);
  loop.cancel(realTime);
  loop.cancel(12345);  // unknown: ignored
  // The two waits pass both due times: 2 simulated seconds against 1, then 20 ms of real time
  // against 1 ms.
  loop.advance(2);
  loop.runFor(0.02);
  EXPECT_FALSE(ran);
}

// The first of two timers due in the same turn cancels the second, through
// both ways timers run.
TEST(SystemRunLoop, TimerCancelsAnotherDueInTheSameTurn) {
  for (const bool viaAdvance : {true, false}) {
    SCOPED_TRACE(viaAdvance ? "advance" : "tick");
    system::RunLoop loop(Mode::simulated);
    // The first timer captures this variable by reference, because the id it cancels exists only
    // after the second timer has been scheduled.
    platform::TimerId second = 0;
    bool secondRan = false;
    loop.postAfter(0, [&] { loop.cancel(second); });
    second = loop.postAfter(0, [&] { secondRan = true; });
    viaAdvance ? loop.advance(1) : loop.tick();
    // One more turn, in case the cancelled timer was merely put off.
    loop.tick();
    EXPECT_FALSE(secondRan);
  }
}

TEST(SystemRunLoop, PostFromAnotherThreadWakesABlockedRunOnce) {
  system::RunLoop loop;
  bool watchdogFired = false;
  // Without a wake-up, runOnce would sleep until this timer.
  const auto watchdog = loop.postAfterRealTime(kGenerous, [&] { watchdogFired = true; });
  std::thread::id ranOn;
  std::thread poster([&] {
    // The pause gives runOnce time to fall asleep. A task posted before that would run without any
    // wake-up and the test would show nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loop.post([&] { ranOn = std::this_thread::get_id(); });
  });
  // The limit of 30 seconds lies beyond the watchdog's 10, so a missed wake-up ends with the
  // watchdog firing.
  EXPECT_TRUE(loop.runOnce(3 * kGenerous));
  poster.join();
  EXPECT_FALSE(watchdogFired);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  loop.cancel(watchdog);
}

TEST(SystemRunLoop, RunOnceAnswersWhetherAnythingRan) {
  system::RunLoop loop(Mode::simulated);
  EXPECT_FALSE(loop.runOnce(0.01));
  loop.postAfter(1, [] {});
  EXPECT_FALSE(loop.runOnce(0.01));  // not due on the simulated clock
  loop.post([] {});
  // A timeout of 0 still runs a task that is ready; it only rules out waiting.
  EXPECT_TRUE(loop.runOnce(0));
}

// Dropped work is destroyed, never run, and a destructor that calls back
// into the loop while it goes away does not deadlock; a thread that posts
// after the loop has gone finds it gone.
TEST(SystemRunLoop, DestructionDropsPendingWorkAndLaterThreadPosts) {
  // Each closure below holds a copy of the token, so a count back at 1 shows that every one of
  // them was destroyed.
  const auto token = std::make_shared<int>(0);
  bool ran = false;
  std::shared_ptr<platform::ThreadPoster> poster;
  {
    system::RunLoop loop(Mode::simulated);
    poster = loop.threadPoster();
    struct CallsBack {
      system::RunLoop* loop;
      ~CallsBack() {
        loop->post([] {});
        loop->cancel(1);
      }
    };
    // This local pointer is declared after the loop and so goes before it. The posted task then
    // holds the last reference, which makes ~CallsBack run while the loop itself is being
    // destroyed.
    const auto callsBack = std::make_shared<CallsBack>(&loop);
    loop.post([&ran, token, callsBack] { ran = true; });
    loop.postAfter(1, [&ran, token] { ran = true; });
    loop.postAfterRealTime(0, [&ran, token] { ran = true; });
    // True means that the loop accepted the task, not that it will run: this one is dropped with
    // the rest.
    EXPECT_TRUE(poster->post([&ran, token] { ran = true; }));
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(token.use_count(), 1);
  // Starts as true so that the false expected below can only come from the late post.
  bool posted = true;
  std::thread late([&] { posted = poster->post([&ran] { ran = true; }); });
  late.join();
  EXPECT_FALSE(posted);
  EXPECT_FALSE(ran);
}

TEST(SystemRunLoop, ThreadPostsRunOnTheLoopsThreadInOrder) {
  system::RunLoop loop;
  std::vector<int> ran;
  std::vector<std::thread::id> threads;
  std::thread worker([&, poster = loop.threadPoster()] {
    for (int i = 0; i < 3; ++i) {
      poster->post([&, i] {
        ran.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
  });
  // The worker has finished before the loop runs, so all three tasks are already queued. Only the
  // loop's thread touches the two vectors, which is why they need no lock.
  worker.join();
  EXPECT_TRUE(loop.runUntil([&] { return ran.size() == 3; }, kGenerous));
  EXPECT_THAT(ran, ElementsAre(0, 1, 2));
  const auto here = std::this_thread::get_id();
  EXPECT_THAT(threads, ElementsAre(here, here, here));
}

}  // namespace
}  // namespace tolvex
