/*
 * Exercises the run loop's task order, timers, descriptor watches, wake-up from another thread and
 * teardown. Tests on the simulated clock move it with advance, which makes due times exact and
 * needs no sleeping; where real time or a pipe is involved they pump with runUntil or runFor,
 * bounded so that a lost event fails the test rather than hanging it. The callbacks write to the
 * test's locals, and the assertions read those once the loop has returned.
 */
#include "tolvex/linux/poll_run_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "child_process.h"

namespace tolvex::linux_host {
namespace {

using ::testing::ElementsAre;
using Mode = PollRunLoop::ClockMode;

constexpr double kGenerous = 10.0;  // seconds a test may wait before it counts as failed

// A non-blocking pipe and a byte to make its read end readable.
struct Pipe : tolvex::testing::Pipe {
  Pipe() : tolvex::testing::Pipe(tolvex::testing::makePipe(O_NONBLOCK)) {}
  void put() const { ASSERT_EQ(::write(writeEnd.get(), "x", 1), 1); }
};

TEST(LinuxPollRunLoop, TasksRunInPostingOrderAndTasksTheyPostWaitForTheNextTurn) {
  PollRunLoop loop;
  std::vector<std::string> ran;
  loop.post([&] {
    ran.push_back("a");
    loop.post([&] { ran.push_back("nested"); });
  });
  loop.post([&] { ran.push_back("b"); });
  loop.post([&] { ran.push_back("c"); });
  // The turn covers the tasks queued when it began. "nested" is posted while "a" runs, so it stays
  // behind "b" and "c" and waits for the second tick.
  loop.tick();
  EXPECT_THAT(ran, ElementsAre("a", "b", "c"));
  loop.tick();
  EXPECT_THAT(ran, ElementsAre("a", "b", "c", "nested"));
}

TEST(LinuxPollRunLoop, SelfRepostingTaskRunsOncePerTurn) {
  PollRunLoop loop;
  int runs = 0;
  // Named so that it can post itself. If a turn went on until the queue was empty, the first tick
  // would never return; two ticks have to give exactly two runs.
  std::function<void()> again = [&] {
    ++runs;
    loop.post(again);
  };
  loop.post(again);
  loop.tick();
  loop.tick();
  EXPECT_EQ(runs, 2);
}

TEST(LinuxPollRunLoop, TimersRunByDueTimeThenSchedulingOrder) {
  PollRunLoop loop(Mode::simulated);
  std::vector<std::string> ran;
  loop.postAfter(2, [&] { ran.push_back("2-first"); });
  loop.postAfter(1, [&] { ran.push_back("1"); });
  loop.postAfter(2, [&] { ran.push_back("2-second"); });
  loop.postAfter(0, [&] { ran.push_back("0"); });
  // One step passes all four due times, 0, 1, 2 and 2. Due time decides first, and the tie at 2
  // goes to the timer scheduled earlier.
  loop.advance(5);
  EXPECT_THAT(ran, ElementsAre("0", "1", "2-first", "2-second"));
}

TEST(LinuxPollRunLoop, SimulatedTimerRunsOnlyOnceTheClockReachesItsDueTime) {
  PollRunLoop loop(Mode::simulated);
  std::vector<double> seen;
  loop.postAfter(2, [&] { seen.push_back(loop.now()); });
  EXPECT_EQ(loop.now(), 0);
  loop.advance(1.5);
  loop.tick();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(loop.now(), 1.5);
  // 1.5 + 0.5 is exactly 2.0 in binary floating point, so the clock can be compared for equality.
  loop.advance(0.5);
  EXPECT_THAT(seen, ElementsAre(2.0));
  EXPECT_EQ(loop.now(), 2.0);
}

TEST(LinuxPollRunLoop, AdvanceRunsNestedTimersAndTheirTasksAtTheirOwnTimes) {
  PollRunLoop loop(Mode::simulated);
  std::vector<std::pair<std::string, double>> ran;
  const auto record = [&](const std::string& what) { ran.emplace_back(what, loop.now()); };
  loop.postAfter(1, [&] {
    record("outer");
    loop.post([&] {
      record("task");
      loop.post([&] { record("task of task"); });
    });
    loop.postAfter(1, [&] { record("inner"); });
    loop.postAfter(5, [&] { record("too late"); });
  });
  // "outer" runs at 1, and its task and that task's own task run before the clock moves on, so
  // both also record 1. "inner" is due at 1 + 1 = 2 and is reached; the last timer is due at 1 + 5
  // = 6 and is not. The clock then ends at the requested 3, not at the last timer's 2.
  loop.advance(3);
  using P = std::pair<std::string, double>;
  EXPECT_THAT(ran, ElementsAre(P{"outer", 1}, P{"task", 1}, P{"task of task", 1}, P{"inner", 2}));
  EXPECT_EQ(loop.now(), 3);
}

TEST(LinuxPollRunLoop, RealTimeTimersFireWhileTheSimulatedClockStandsStill) {
  PollRunLoop loop(Mode::simulated);
  std::vector<std::string> ran;
  loop.postAfterRealTime(0.04, [&] { ran.push_back("40ms"); });
  loop.postAfterRealTime(0.02, [&] { ran.push_back("20ms"); });
  loop.postAfter(0.01, [&] { ran.push_back("simulated"); });
  EXPECT_TRUE(loop.runUntil([&] { return ran.size() >= 2; }, kGenerous));
  // Extra pumping gives the simulated timer a chance to fire wrongly. Its 0.01 s are long past in
  // real time, but nothing has called advance.
  loop.runFor(0.01);
  EXPECT_THAT(ran, ElementsAre("20ms", "40ms"));
  EXPECT_EQ(loop.now(), 0);
}

TEST(LinuxPollRunLoop, RealClockTimersFireByPumping) {
  PollRunLoop loop(Mode::real);
  std::vector<std::string> ran;
  const double start = loop.now();
  loop.postAfter(0.03, [&] { ran.push_back("30ms"); });
  loop.postAfterRealTime(0.01, [&] { ran.push_back("10ms"); });
  EXPECT_TRUE(loop.runUntil([&] { return ran.size() == 2; }, kGenerous));
  EXPECT_THAT(ran, ElementsAre("10ms", "30ms"));
  // A lower bound only: a busy machine may run the timer late, but it must not run early.
  EXPECT_GE(loop.now(), start + 0.03);
}

TEST(LinuxPollRunLoop, CancelledTimersNeverRun) {
  PollRunLoop loop(Mode::simulated);
  bool ran = false;
  const auto simulated = loop.postAfter(1, [&] { ran = true; });
  const auto realTime = loop.postAfterRealTime(0.001, [&] { ran = true; });
  loop.cancel(simulated);
  loop.cancel(realTime);
  loop.cancel(12345);  // unknown: ignored
  loop.advance(2);
  // Both clocks have now passed the due times, 2 against 1 simulated and 0.02 against 0.001 real,
  // so a timer that survived its cancel would have set ran.
  loop.runFor(0.02);
  EXPECT_FALSE(ran);
}

// The first of two timers due in the same turn cancels the second, through
// both ways timers run.
TEST(LinuxPollRunLoop, TimerCancelsAnotherDueInTheSameTurn) {
  for (const bool viaAdvance : {true, false}) {
    SCOPED_TRACE(viaAdvance ? "advance" : "tick");
    PollRunLoop loop(Mode::simulated);
    platform::TimerId second = 0;
    bool secondRan = false;
    // Reads second when it runs, not when it is scheduled; by then the next statement has stored
    // the real id.
    loop.postAfter(0, [&] { loop.cancel(second); });
    second = loop.postAfter(0, [&] { secondRan = true; });
    viaAdvance ? loop.advance(1) : loop.tick();
    // One more turn, to catch a cancelled timer that was merely put off.
    loop.tick();
    EXPECT_FALSE(secondRan);
  }
}

TEST(LinuxPollRunLoop, WatchReportsReadableDataAndEndOfFile) {
  PollRunLoop loop;
  Pipe pipe;
  std::vector<unsigned> reports;
  // Reading the byte empties the pipe, so one put gives one report. Without the read the pipe
  // would stay readable and be reported turn after turn.
  loop.watch(pipe.readEnd.get(), platform::kIoReadable, [&](unsigned ready) {
    reports.push_back(ready);
    char byte = 0;
    static_cast<void>(::read(pipe.readEnd.get(), &byte, 1));
  });
  loop.tick();
  EXPECT_TRUE(reports.empty());
  pipe.put();
  ASSERT_TRUE(loop.runUntil([&] { return !reports.empty(); }, kGenerous));
  EXPECT_EQ(reports.back(), platform::kIoReadable);
  pipe.writeEnd.reset();
  ASSERT_TRUE(loop.runUntil([&] { return reports.size() == 2; }, kGenerous));
  // Tests the bit rather than the whole mask, as other bits may come with it at end of file.
  EXPECT_NE(reports.back() & platform::kIoReadable, 0U);
  loop.unwatch(pipe.readEnd.get());
}

TEST(LinuxPollRunLoop, WatchingAgainReplacesAndUnwatchStops) {
  PollRunLoop loop;
  Pipe pipe;
  // Nothing reads this byte, so the pipe is ready in both turns, and silence in the second one
  // must come from unwatch.
  pipe.put();
  std::vector<std::string> calls;
  loop.watch(pipe.readEnd.get(), platform::kIoReadable, [&](unsigned) { calls.push_back("first"); });
  loop.watch(pipe.readEnd.get(), platform::kIoReadable, [&](unsigned) { calls.push_back("second"); });
  loop.tick();
  EXPECT_THAT(calls, ElementsAre("second"));
  loop.unwatch(pipe.readEnd.get());
  loop.tick();
  EXPECT_THAT(calls, ElementsAre("second"));
}

TEST(LinuxPollRunLoop, WritableWatchIsReportedOnlyWhenAsked) {
  PollRunLoop loop;
  Pipe pipe;
  unsigned readerSaw = 0;
  unsigned writerSaw = 0;
  loop.watch(pipe.readEnd.get(), platform::kIoReadable, [&](unsigned ready) { readerSaw |= ready; });
  loop.watch(pipe.writeEnd.get(), platform::kIoWritable, [&](unsigned ready) { writerSaw |= ready; });
  loop.tick();
  EXPECT_EQ(readerSaw, 0U);
  EXPECT_EQ(writerSaw, platform::kIoWritable);
}

// A callback unwatches its own descriptor (its function object must survive
// the call) and another one ready in the same turn, which then must not run.
TEST(LinuxPollRunLoop, CallbackMayUnwatchItselfAndOthersReadyInTheSameTurn) {
  PollRunLoop loop;
  Pipe first;
  Pipe second;
  first.put();
  second.put();
  int firstCalls = 0;
  int secondCalls = 0;
  // The test counts on the lower descriptor being served first. Sorting the two gives it the
  // callback that unwatches, whatever numbers the system handed out.
  const int low = std::min(first.readEnd.get(), second.readEnd.get());
  const int high = std::max(first.readEnd.get(), second.readEnd.get());
  const auto captured = std::make_shared<std::string>("still alive");
  loop.watch(low, platform::kIoReadable, [&, captured](unsigned) {
    loop.unwatch(low);
    loop.unwatch(high);
    EXPECT_EQ(*captured, "still alive");
    ++firstCalls;
  });
  loop.watch(high, platform::kIoReadable, [&](unsigned) { ++secondCalls; });
  loop.tick();
  loop.tick();
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);
  // The watch's copy must be gone once its callback has returned, which leaves this local as the
  // sole owner.
  EXPECT_EQ(captured.use_count(), 1);
}

TEST(LinuxPollRunLoop, ClosedDescriptorIsReportedOnceAndLosesItsWatch) {
  PollRunLoop loop;
  auto pipe = std::make_unique<Pipe>();
  const int fd = pipe->readEnd.get();
  std::vector<unsigned> reports;
  loop.watch(fd, platform::kIoReadable, [&](unsigned ready) { reports.push_back(ready); });
  // Closes both ends while the watch stays registered. The first tick reports the error and the
  // second must be silent. Opening a descriptor between here and the ticks could reuse the number
  // and spoil the test.
  pipe.reset();
  loop.tick();
  loop.tick();
  EXPECT_THAT(reports, ElementsAre(platform::kIoError));
}

TEST(LinuxPollRunLoop, PostFromAnotherThreadWakesABlockedRunOnce) {
  PollRunLoop loop;
  bool watchdogFired = false;
  // Without a wake-up, runOnce would sleep until this timer.
  const auto watchdog = loop.postAfterRealTime(kGenerous, [&] { watchdogFired = true; });
  std::thread::id ranOn;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loop.post([&] { ranOn = std::this_thread::get_id(); });
  });
  // The limit of 30 seconds lies beyond the watchdog's 10, so a missed wake-up ends with the
  // watchdog running. runOnce would answer true even then, which is why watchdogFired is checked
  // separately.
  EXPECT_TRUE(loop.runOnce(3 * kGenerous));
  poster.join();
  EXPECT_FALSE(watchdogFired);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  loop.cancel(watchdog);
}

TEST(LinuxPollRunLoop, RunOnceAnswersWhetherAnythingRan) {
  PollRunLoop loop(Mode::simulated);
  EXPECT_FALSE(loop.runOnce(0.01));
  loop.postAfter(1, [] {});
  EXPECT_FALSE(loop.runOnce(0.01));  // not due on the simulated clock
  loop.post([] {});
  EXPECT_TRUE(loop.runOnce(0));
}

// Dropped work is destroyed, never run, and a destructor that calls back
// into the loop while it goes away does not deadlock.
TEST(LinuxPollRunLoop, DestructionDropsPendingWork) {
  const auto token = std::make_shared<int>(0);
  bool ran = false;
  {
    PollRunLoop loop(Mode::simulated);
    struct CallsBack {
      PollRunLoop* loop;
      ~CallsBack() {
        loop->post([] {});
        loop->cancel(1);
      }
    };
    // Locals are destroyed in reverse order, so this reference goes before the loop's destructor
    // starts. The copy in the posted lambda is then the last one, and ~CallsBack runs while the
    // loop is dropping that task.
    const auto callsBack = std::make_shared<CallsBack>(&loop);
    loop.post([&ran, token, callsBack] { ran = true; });
    loop.postAfter(1, [&ran, token] { ran = true; });
    loop.postAfterRealTime(0, [&ran, token] { ran = true; });
    Pipe pipe;
    pipe.put();
    loop.watch(pipe.readEnd.get(), platform::kIoReadable, [&ran, token](unsigned) { ran = true; });
  }
  EXPECT_FALSE(ran);
  // The task, both timers and the watch each held a copy; a count of 1 shows that all four were
  // destroyed.
  EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
}  // namespace tolvex::linux_host
