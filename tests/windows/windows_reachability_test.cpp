// Following the system's changes of addresses and routes: each change asks
// again for its own kind only, and a stop waits until the cancelled requests
// are over before their memory goes.
#include "tolvex/windows/windows_reachability.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tolvex/windows/handle_run_loop.h"

namespace tolvex::windows_host {
namespace {

using ::testing::ElementsAre;

constexpr double kGenerous = 10.0;
constexpr ULONG_PTR kStatusCancelled = 0xC0000120;

// Stands in for the system: requests stay pending until fired, and a
// cancelled one ends a little later on another thread, as the system may.
class FakeChangeRequests {
 public:
  enum Kind { addresses, routes };

  // cancelsEnd false: a cancel is accepted but the request never ends by itself.
  explicit FakeChangeRequests(bool cancelsEnd = true) : cancelsEnd_(cancelsEnd) {}

  ~FakeChangeRequests() {
    for (auto& thread : finishing_) thread.join();
  }

  WindowsReachability::ChangeRequests requests() {
    return {ask(addresses), ask(routes), [this](void* overlapped) {
              const std::lock_guard lock(mutex_);
              ++cancelled_;
              if (!cancelsEnd_) return true;
              finishing_.emplace_back([this, request = static_cast<OVERLAPPED*>(overlapped)] {
                Sleep(50);
                request->Internal = kStatusCancelled;
                ++ended_;
                SetEvent(request->hEvent);
              });
              return true;
            }};
  }

  void fire(Kind kind) {
    OVERLAPPED* request = nullptr;
    {
      const std::lock_guard lock(mutex_);
      request = pending_[kind];
    }
    request->Internal = 0;
    SetEvent(request->hEvent);
  }

  // Ends the pending requests the way the system would, late: false when a
  // request's event had already been closed under it.
  bool endPendingLate() {
    const std::lock_guard lock(mutex_);
    bool signalled = true;
    for (OVERLAPPED* request : pending_) {
      request->Internal = kStatusCancelled;
      signalled = SetEvent(request->hEvent) != 0 && signalled;
    }
    return signalled;
  }

  std::array<int, 2> asked() {
    const std::lock_guard lock(mutex_);
    return asked_;
  }
  int cancelled() {
    const std::lock_guard lock(mutex_);
    return cancelled_;
  }
  [[nodiscard]] int ended() const { return ended_.load(); }

 private:
  WindowsReachability::ChangeRequests::Ask ask(Kind kind) {
    return [this, kind](void** handle, void* overlapped) -> unsigned long {
      const std::lock_guard lock(mutex_);
      ++asked_[kind];
      pending_[kind] = static_cast<OVERLAPPED*>(overlapped);
      *handle = pending_[kind]->hEvent;
      return ERROR_IO_PENDING;
    };
  }

  const bool cancelsEnd_;
  std::mutex mutex_;
  std::array<int, 2> asked_{};
  std::array<OVERLAPPED*, 2> pending_{};
  int cancelled_ = 0;
  std::atomic<int> ended_{0};
  std::vector<std::thread> finishing_;
};

// Runs `work` on a thread of its own and answers whether it returned within
// ten seconds; one stuck for good is left running, for the test's process to end.
bool returnsInTime(const std::function<void()>& work) {
  auto returned = std::make_shared<std::atomic<bool>>(false);
  std::thread running([work, returned] {
    work();
    *returned = true;
  });
  for (int waited = 0; waited < 1000 && !*returned; ++waited) Sleep(10);
  if (!*returned) {
    running.detach();
    return false;
  }
  running.join();
  return true;
}

TEST(WindowsReachability, AChangeAsksAgainForItsKindOnlyAndAStopAwaitsTheCancelledRequests) {
  HandleRunLoop loop;
  FakeChangeRequests fake;
  {
    WindowsReachability reachability(fake.requests());
    reachability.followChanges(loop);
    ASSERT_THAT(fake.asked(), ElementsAre(1, 1));

    fake.fire(FakeChangeRequests::addresses);
    ASSERT_TRUE(loop.runUntil([&] { return fake.asked()[0] == 2; }, kGenerous));
    EXPECT_THAT(fake.asked(), ElementsAre(2, 1)) << "the route request is still pending";
    fake.fire(FakeChangeRequests::routes);
    ASSERT_TRUE(loop.runUntil([&] { return fake.asked()[1] == 2; }, kGenerous));
    EXPECT_THAT(fake.asked(), ElementsAre(2, 2));

    reachability.followChanges(loop);  // ends the requests it follows first
    EXPECT_EQ(fake.cancelled(), 2);
    EXPECT_EQ(fake.ended(), 2) << "returned while a cancelled request could still write";
    EXPECT_THAT(fake.asked(), ElementsAre(3, 3));
  }
  EXPECT_EQ(fake.cancelled(), 4);
  EXPECT_EQ(fake.ended(), 4);
}

// A cancel the system accepts but never ends must not hang the game's
// shut-down, and what the request may still write into is left to it.
TEST(WindowsReachability, AStopGivesUpOnACancelledRequestThatNeverEndsAndLeavesItsMemory) {
  HandleRunLoop loop;
  FakeChangeRequests fake(false);
  auto reachability = std::make_unique<WindowsReachability>(fake.requests());
  reachability->followChanges(loop);
  ASSERT_TRUE(returnsInTime([&] { reachability.reset(); })) << "stopping hung on a cancelled request that never ends";
  EXPECT_EQ(fake.cancelled(), 2);
  EXPECT_TRUE(fake.endPendingLate()) << "a request still running had its event closed under it";
}

// The system's own requests, which the system may keep pending for good and
// not find to cancel: following and stopping (again and at the end) return.
TEST(WindowsReachability, FollowingTheSystemsChangesStopsWithoutHanging) {
  HandleRunLoop loop;
  auto reachability = std::make_unique<WindowsReachability>();
  EXPECT_TRUE(returnsInTime([&] {
    reachability->followChanges(loop);
    reachability->followChanges(loop);
    reachability.reset();
  })) << "stopping hung on a request nothing will end";
}

}  // namespace
}  // namespace tolvex::windows_host
