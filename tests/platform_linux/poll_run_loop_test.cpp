/*
 * Checks how PollRunLoop watches file descriptors: what a callback is told, and when a watch is
 * replaced, dropped or ended. Pipes supply the descriptors, and each test turns the loop itself
 * with tick or runUntil, so callbacks run on the test's own thread at known moments. A descriptor
 * has at most one watch, which lasts until unwatch, the closing of the descriptor or the end of
 * the loop.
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
  // Non-blocking, so that a read with nothing in the pipe returns at once instead of hanging the
  // test.
  Pipe() : tolvex::testing::Pipe(tolvex::testing::makePipe(O_NONBLOCK)) {}
  // Returns void because ASSERT_EQ leaves through a plain return; a failure ends put, not the test
  // that called it.
  void put() const { ASSERT_EQ(::write(writeEnd.get(), "x", 1), 1); }
};

TEST(LinuxPollRunLoop, WatchReportsReadableDataAndEndOfFile) {
  PollRunLoop loop;
  Pipe pipe;
  std::vector<unsigned> reports;
  loop.watch(pipe.readEnd.get(), platform::kIoReadable, [&](unsigned ready) {
    reports.push_back(ready);
    char byte = 0;
    // Takes the byte out of the pipe. Left there, it would keep the descriptor readable, and the
    // second report awaited below could come from old data instead of the end of the file.
    static_cast<void>(::read(pipe.readEnd.get(), &byte, 1));
  });
  loop.tick();
  EXPECT_TRUE(reports.empty());
  pipe.put();
  ASSERT_TRUE(loop.runUntil([&] { return !reports.empty(); }, kGenerous));
  EXPECT_EQ(reports.back(), platform::kIoReadable);
  pipe.writeEnd.reset();
  ASSERT_TRUE(loop.runUntil([&] { return reports.size() == 2; }, kGenerous));
  // Tests the bit and not the whole value, since the end of the file may be reported together with
  // other bits.
  EXPECT_NE(reports.back() & platform::kIoReadable, 0U);
  loop.unwatch(pipe.readEnd.get());
}

// The byte is never read, so the descriptor stays ready throughout. Silence after unwatch
// therefore comes from the missing watch and not from a lack of data.
TEST(LinuxPollRunLoop, WatchingAgainReplacesAndUnwatchStops) {
  PollRunLoop loop;
  Pipe pipe;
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

// In an empty pipe the read end has nothing to report while the write end has room, so one turn is
// enough to tell the two watches apart.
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
  // The lower descriptor is also watched first, so its callback comes first whether the loop goes
  // by number or by order of registration.
  const int low = std::min(first.readEnd.get(), second.readEnd.get());
  const int high = std::max(first.readEnd.get(), second.readEnd.get());
  // The callback holds a copy of this pointer and reads it after dropping its own watch, which
  // works only if the function object is still alive. The final use count of 1 shows that the
  // object was released after the call.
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
  EXPECT_EQ(captured.use_count(), 1);
}

// The number is saved because the pipe object is gone by the time of the tick. Polling a closed
// descriptor reports an error at once, so a watch left in place would fire on each turn; the
// second tick must stay silent.
TEST(LinuxPollRunLoop, ClosedDescriptorIsReportedOnceAndLosesItsWatch) {
  PollRunLoop loop;
  auto pipe = std::make_unique<Pipe>();
  const int fd = pipe->readEnd.get();
  std::vector<unsigned> reports;
  loop.watch(fd, platform::kIoReadable, [&](unsigned ready) { reports.push_back(ready); });
  pipe.reset();
  loop.tick();
  loop.tick();
  EXPECT_THAT(reports, ElementsAre(platform::kIoError));
}

// A watch is dropped with the loop, its callback never run.
TEST(LinuxPollRunLoop, DestructionDropsWatches) {
  const auto token = std::make_shared<int>(0);
  bool ran = false;
  {
    // The loop is never turned, so the waiting byte has no chance to reach the callback.
    // Destroying the loop must free the callback's copy of token, bringing the use count from 2
    // back to 1.
    PollRunLoop loop(Mode::simulated);
    Pipe pipe;
    pipe.put();
    loop.watch(pipe.readEnd.get(), platform::kIoReadable, [&ran, token](unsigned) { ran = true; });
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
}  // namespace tolvex::linux_host
