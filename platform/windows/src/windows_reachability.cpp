#include "tolvex/windows/windows_reachability.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <windows.h>

#include <array>
#include <utility>

#include "tolvex/windows/windows_device_facts.h"

namespace tolvex::windows_host {

// One change notification of the system (addresses, routes): an overlapped
// request whose event a thread-pool wait takes, posting to the loop.
struct WindowsReachability::Watches {
  struct Watch {
    OVERLAPPED overlapped{};
    HANDLE result = nullptr;  // where the request call puts its handle; never closed
    HANDLE wait = nullptr;
    const ChangeRequests::Ask* ask = nullptr;
    bool pending = false;

    // Asks for the next change; false when the system cannot tell of one.
    bool arm() {
      // Pending until the request writes its end, whether or not the call marks it.
      overlapped.Internal = STATUS_PENDING;
      pending = (*ask)(&result, &overlapped) == ERROR_IO_PENDING;
      return pending;
    }
    // The request may write into the OVERLAPPED until it completes: a
    // cancelled one's end is awaited before the memory goes. One the cancel
    // does not find has nothing left to write. False when the request has
    // not ended within the wait: its memory and event are still the system's.
    bool end(const ChangeRequests& requests) {
      if (wait != nullptr) UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);  // waits for a callback running
      // A stop must not hang the game's shut-down on a cancel the system is slow to end.
      constexpr DWORD kCancelWaitMs = 1000;
      if (pending && requests.cancel(&overlapped) && !HasOverlappedIoCompleted(&overlapped) &&
          WaitForSingleObject(overlapped.hEvent, kCancelWaitMs) != WAIT_OBJECT_0 &&
          !HasOverlappedIoCompleted(&overlapped)) {
        return false;
      }
      if (overlapped.hEvent != nullptr) CloseHandle(overlapped.hEvent);
      return true;
    }
  };
  std::array<Watch, 2> watches;
  std::shared_ptr<platform::ThreadPoster> poster;
  std::weak_ptr<WindowsReachability*> owner;

  static void CALLBACK signalled(PVOID context, BOOLEAN /*timedOut*/) {
    auto* self = static_cast<Watches*>(context);
    self->poster->post([owner = self->owner] {
      if (const auto alive = owner.lock()) (**alive).changed();
    });
  }
};

WindowsReachability::ChangeRequests WindowsReachability::systemChangeRequests() {
  return {
      [](void** handle, void* overlapped) { return NotifyAddrChange(handle, static_cast<OVERLAPPED*>(overlapped)); },
      [](void** handle, void* overlapped) { return NotifyRouteChange(handle, static_cast<OVERLAPPED*>(overlapped)); },
      [](void* overlapped) { return CancelIPChangeNotify(static_cast<OVERLAPPED*>(overlapped)) != FALSE; },
  };
}

WindowsReachability::WindowsReachability(ChangeRequests requests)
    : RouteReachability([] { return WindowsDeviceFacts().interfaces(); }),
      requests_(std::move(requests)),
      self_(std::make_shared<WindowsReachability*>(this)) {}

WindowsReachability::~WindowsReachability() { stopFollowing(); }

void WindowsReachability::followChanges(platform::RunLoop& loop) {
  stopFollowing();
  auto watches = std::make_unique<Watches>();
  watches->poster = loop.threadPoster();
  watches->owner = self_;
  watches->watches[0].ask = &requests_.addresses;
  watches->watches[1].ask = &requests_.routes;
  bool following = true;
  for (auto& watch : watches->watches) {
    watch.overlapped.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    following = following && watch.overlapped.hEvent != nullptr &&
                RegisterWaitForSingleObject(&watch.wait, watch.overlapped.hEvent, &Watches::signalled, watches.get(),
                                            INFINITE, WT_EXECUTEDEFAULT) != 0 &&
                watch.arm();
  }
  watches_ = std::move(watches);
  if (!following) {
    stopFollowing();
    return;
  }
  keepAnswers(true);
}

void WindowsReachability::changed() {
  forget();
  if (!watches_) return;
  // Each request reports one change: ask again only where one completed (the
  // other is still pending, and a second request on it would fail).
  for (auto& watch : watches_->watches) {
    if (!HasOverlappedIoCompleted(&watch.overlapped)) continue;
    if (!watch.arm()) {
      stopFollowing();
      return;
    }
  }
}

void WindowsReachability::stopFollowing() {
  keepAnswers(false);
  if (!watches_) return;
  bool ended = true;
  for (auto& watch : watches_->watches) ended = watch.end(requests_) && ended;
  // A request still running may write into its watch later: left to it rather than freed.
  if (!ended) static_cast<void>(watches_.release());
  watches_.reset();
}

}  // namespace tolvex::windows_host
