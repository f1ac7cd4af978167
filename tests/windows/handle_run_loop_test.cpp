// The Windows run loop's own part: sockets watched through their events
// with level-triggered readiness, and the handles a game's loop sleeps on.
#include "tolvex/windows/handle_run_loop.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tolvex/common/winsock.h"

namespace tolvex::windows_host {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Ge;
using ::testing::Le;

constexpr double kGenerous = 10.0;

// A connected pair of loopback sockets.
struct SocketPair {
  SocketPair() {
    common::ensureWinsock();
    const SOCKET listening = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listening, 1);
    getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
    mine = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(mine, reinterpret_cast<sockaddr*>(&address), sizeof address);
    theirs = accept(listening, nullptr, nullptr);
    closesocket(listening);
  }
  ~SocketPair() {
    if (mine != INVALID_SOCKET) closesocket(mine);
    if (theirs != INVALID_SOCKET) closesocket(theirs);
  }
  [[nodiscard]] int watched() const { return static_cast<int>(mine); }
  void put() const { ASSERT_EQ(send(theirs, "x", 1, 0), 1); }

  SOCKET mine = INVALID_SOCKET;
  SOCKET theirs = INVALID_SOCKET;
};

TEST(WindowsHandleRunLoop, ASocketLeftReadableIsReportedAgainAndEndOfStreamIsSeen) {
  HandleRunLoop loop;
  SocketPair pair;
  std::vector<unsigned> reports;
  int reads = 0;
  const auto watch = [&] {
    loop.watch(pair.watched(), platform::kIoReadable, [&](unsigned ready) {
      reports.push_back(ready);
      // Reads one byte a report: what is left must be reported again.
      char byte = 0;
      if (recv(pair.mine, &byte, 1, 0) == 1) ++reads;
    });
  };
  watch();
  pair.put();
  pair.put();
  ASSERT_TRUE(loop.runUntil([&] { return reads == 2; }, kGenerous));
  loop.unwatch(pair.watched());
  pair.put();
  loop.runFor(0.1);
  EXPECT_EQ(reads, 2) << "nothing while unwatched";
  watch();
  ASSERT_TRUE(loop.runUntil([&] { return reads == 3; }, kGenerous)) << "what came meanwhile is there";
  const std::size_t before = reports.size();
  shutdown(pair.theirs, SD_SEND);
  ASSERT_TRUE(loop.runUntil([&] { return reports.size() > before; }, kGenerous));
  EXPECT_THAT(reports, ::testing::Each(::testing::Truly([](unsigned ready) { return (ready & platform::kIoReadable) != 0; })));
}

TEST(WindowsHandleRunLoop, AWritableWatchIsReportedAtOnceOnlyWhenAsked) {
  HandleRunLoop loop;
  SocketPair pair;
  std::vector<unsigned> reports;
  loop.watch(pair.watched(), platform::kIoReadable, [&](unsigned ready) { reports.push_back(ready); });
  loop.runFor(0.05);
  EXPECT_THAT(reports, ElementsAre());
  loop.watch(pair.watched(), platform::kIoWritable, [&](unsigned ready) {
    reports.push_back(ready);
    loop.unwatch(pair.watched());
  });
  ASSERT_TRUE(loop.runUntil([&] { return !reports.empty(); }, kGenerous));
  EXPECT_THAT(reports, ElementsAre(platform::kIoWritable));
}

TEST(WindowsHandleRunLoop, AClosedSocketIsReportedOnceAndLosesItsWatch) {
  HandleRunLoop loop;
  SocketPair pair;
  std::vector<unsigned> reports;
  loop.watch(pair.watched(), platform::kIoReadable, [&](unsigned ready) { reports.push_back(ready); });
  closesocket(pair.mine);
  const int closed = pair.watched();
  pair.mine = INVALID_SOCKET;
  loop.post([] {});  // the loop's next turn
  ASSERT_TRUE(loop.runUntil([&] { return !reports.empty(); }, kGenerous));
  loop.runFor(0.05);
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_NE(reports.front() & platform::kIoError, 0U);
  loop.unwatch(closed);  // already gone: ignored
}

// A game's own loop sleeps on the handles and wakes for a post from another
// thread, a timer that falls due, or a socket that turns readable.
TEST(WindowsHandleRunLoop, AGameSleepingOnTheWaitSetWakesForWhatTheLoopWaitsFor) {
  HandleRunLoop loop;
  auto set = loop.waitSet();
  ASSERT_EQ(set.handles.size(), 1U);
  EXPECT_EQ(set.timeoutMs, -1);
  loop.postAfter(5, [] {});
  set = loop.waitSet();
  EXPECT_GT(set.timeoutMs, 4000);
  EXPECT_LE(set.timeoutMs, 5000);

  bool posted = false;
  std::thread poster([&] {
    Sleep(50);
    loop.threadPoster()->post([&] { posted = true; });
  });
  const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(set.handles.size()), set.handles.data(), FALSE, 10000);
  poster.join();
  EXPECT_EQ(woke, WAIT_OBJECT_0);
  loop.tick();
  EXPECT_TRUE(posted);

  SocketPair pair;
  bool read = false;
  loop.watch(pair.watched(), platform::kIoReadable, [&](unsigned) {
    char byte = 0;
    read = recv(pair.mine, &byte, 1, 0) == 1;
  });
  set = loop.waitSet();
  ASSERT_EQ(set.handles.size(), 2U);
  pair.put();
  EXPECT_EQ(WaitForMultipleObjects(2, set.handles.data(), FALSE, 10000), WAIT_OBJECT_0 + 1);
  loop.tick();
  EXPECT_TRUE(read);
  // Read and reset: the game sleeps again until something new happens.
  set = loop.waitSet();
  EXPECT_EQ(WaitForMultipleObjects(2, set.handles.data(), FALSE, 50), static_cast<DWORD>(WAIT_TIMEOUT));
}

// More sockets than MsgWaitForMultipleObjects takes: the game gets as many
// handles as it can wait on, and a time-out short enough that the sockets
// left out are still seen.
TEST(WindowsHandleRunLoop, AWaitSetOfMoreSocketsThanAWaitTakesFitsMsgWaitAndStillSeesTheRest) {
  HandleRunLoop loop;
  std::vector<std::unique_ptr<SocketPair>> pairs;
  int read = 0;
  for (int i = 0; i < MAXIMUM_WAIT_OBJECTS + 6; ++i) {
    const auto& pair = pairs.emplace_back(std::make_unique<SocketPair>());
    loop.watch(pair->watched(), platform::kIoReadable, [&read, mine = pair->mine](unsigned) {
      char byte = 0;
      if (recv(mine, &byte, 1, 0) == 1) ++read;
    });
  }
  loop.tick();  // takes the wake-ups of the watches
  auto set = loop.waitSet();
  EXPECT_EQ(set.handles.size(), static_cast<std::size_t>(MAXIMUM_WAIT_OBJECTS - 1));
  EXPECT_THAT(set.timeoutMs, AllOf(Ge(1), Le(50))) << "nothing is scheduled, yet some sockets are not waited on";
  EXPECT_EQ(MsgWaitForMultipleObjects(static_cast<DWORD>(set.handles.size()), set.handles.data(), FALSE,
                                      static_cast<DWORD>(set.timeoutMs), QS_ALLINPUT),
            static_cast<DWORD>(WAIT_TIMEOUT));

  // Sockets are ordered by handle value: the highest is among those left out.
  const auto last = std::max_element(pairs.begin(), pairs.end(),
                                     [](const auto& a, const auto& b) { return a->mine < b->mine; });
  (*last)->put();
  for (int turn = 0; turn < 1000 && read == 0; ++turn) {
    set = loop.waitSet();
    MsgWaitForMultipleObjects(static_cast<DWORD>(set.handles.size()), set.handles.data(), FALSE,
                              set.timeoutMs < 0 ? INFINITE : static_cast<DWORD>(set.timeoutMs), QS_ALLINPUT);
    loop.tick();
  }
  EXPECT_EQ(read, 1);
}

// Its report is due at the next turn: a game must not sleep past it.
TEST(WindowsHandleRunLoop, AWaitSetWithAClosedWatchedSocketDoesNotSleep) {
  HandleRunLoop loop;
  SocketPair open;
  SocketPair closing;
  std::vector<unsigned> reports;
  loop.watch(open.watched(), platform::kIoReadable, [](unsigned) {});
  loop.watch(closing.watched(), platform::kIoReadable, [&](unsigned ready) { reports.push_back(ready); });
  EXPECT_EQ(loop.waitSet().timeoutMs, -1);
  closesocket(closing.mine);
  closing.mine = INVALID_SOCKET;
  EXPECT_EQ(loop.waitSet().timeoutMs, 0);
  loop.tick();
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_NE(reports.front() & platform::kIoError, 0U);
  EXPECT_EQ(loop.waitSet().timeoutMs, -1) << "the closed socket lost its watch";
}

// Another thread may unwatch while the pump thread sleeps on the socket's
// event: the event stays open until that wait is over.
TEST(WindowsHandleRunLoop, AnEventUnwatchedFromAnotherThreadStaysOpenUntilTheWaitIsOver) {
  HandleRunLoop loop;
  SocketPair pair;
  loop.watch(pair.watched(), platform::kIoReadable, [](unsigned) {});
  auto set = loop.waitSet();
  ASSERT_EQ(set.handles.size(), 2U);
  const HANDLE event = set.handles[1];
  std::thread([&] { loop.unwatch(pair.watched()); }).join();
  DWORD flags = 0;
  EXPECT_TRUE(GetHandleInformation(event, &flags)) << "the game may still be waiting on it";
  EXPECT_EQ(WaitForMultipleObjects(2, set.handles.data(), FALSE, 10000), WAIT_OBJECT_0) << "woken by the unwatch";
  loop.tick();

  // The loop's own wait, again and again.
  for (int round = 0; round < 100; ++round) {
    loop.watch(pair.watched(), platform::kIoReadable, [](unsigned) {});
    bool gone = false;
    std::thread worker([&] {
      Sleep(round % 3);
      loop.unwatch(pair.watched());
      loop.threadPoster()->post([&] { gone = true; });
    });
    ASSERT_TRUE(loop.runUntil([&] { return gone; }, kGenerous));
    worker.join();
  }
  bool read = false;
  loop.watch(pair.watched(), platform::kIoReadable, [&](unsigned) {
    char byte = 0;
    read = recv(pair.mine, &byte, 1, 0) == 1;
  });
  pair.put();
  EXPECT_TRUE(loop.runUntil([&] { return read; }, kGenerous));
}

}  // namespace
}  // namespace tolvex::windows_host
