#include "tolvex/windows/windows_reachability.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <windows.h>

#include <array>

#include "tolvex/windows/windows_device_facts.h"

namespace tolvex::windows_host {

// One change notification of the system (addresses, routes): an overlapped
// call whose event a thread-pool wait takes, posting to the loop.
struct WindowsReachability::Watches {
  struct Watch {
    OVERLAPPED overlapped{};
    HANDLE wait = nullptr;
    DWORD (*arm)(PHANDLE, LPOVERLAPPED) = nullptr;
  };
  std::array<Watch, 2> watches;
  std::shared_ptr<platform::ThreadPoster> poster;
  std::weak_ptr<WindowsReachability*> owner;

  // Asks for the next change; false when the system cannot tell of one.
  static bool arm(Watch& watch) {
    HANDLE unused = nullptr;
    return watch.arm(&unused, &watch.overlapped) == ERROR_IO_PENDING;
  }

  static void CALLBACK signalled(PVOID context, BOOLEAN /*timedOut*/) {
    auto* self = static_cast<Watches*>(context);
    self->poster->post([owner = self->owner] {
      if (const auto alive = owner.lock()) (**alive).changed();
    });
  }
};

WindowsReachability::WindowsReachability()
    : RouteReachability([] { return WindowsDeviceFacts().interfaces(); }),
      self_(std::make_shared<WindowsReachability*>(this)) {}

WindowsReachability::~WindowsReachability() { stopFollowing(); }

void WindowsReachability::followChanges(platform::RunLoop& loop) {
  stopFollowing();
  loop_ = &loop;
  auto watches = std::make_unique<Watches>();
  watches->poster = loop.threadPoster();
  watches->owner = self_;
  watches->watches[0].arm = &NotifyAddrChange;
  watches->watches[1].arm = &NotifyRouteChange;
  bool following = true;
  for (auto& watch : watches->watches) {
    watch.overlapped.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    following = following && watch.overlapped.hEvent != nullptr &&
                RegisterWaitForSingleObject(&watch.wait, watch.overlapped.hEvent, &Watches::signalled, watches.get(),
                                            INFINITE, WT_EXECUTEDEFAULT) != 0 &&
                Watches::arm(watch);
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
  // Each call reports one change: ask for the next.
  if (!watches_) return;
  for (auto& watch : watches_->watches) {
    if (!Watches::arm(watch)) {
      stopFollowing();
      return;
    }
  }
}

void WindowsReachability::stopFollowing() {
  keepAnswers(false);
  if (!watches_) return;
  for (auto& watch : watches_->watches) {
    if (watch.wait != nullptr) UnregisterWaitEx(watch.wait, INVALID_HANDLE_VALUE);  // waits for a callback running
    CancelIPChangeNotify(&watch.overlapped);
    if (watch.overlapped.hEvent != nullptr) CloseHandle(watch.overlapped.hEvent);
  }
  watches_.reset();
}

}  // namespace tolvex::windows_host
