// The Windows run loop's own part: sockets watched through their events
// with level-triggered readiness, and the handles a game's loop sleeps on.
#include "tolvex/windows/handle_run_loop.h"

#include <winsock2.h>
#include <windows.h>

#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tolvex/common/winsock.h"

namespace tolvex::windows_host {
namespace {

using ::testing::ElementsAre;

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

}  // namespace
}  // namespace tolvex::windows_host
