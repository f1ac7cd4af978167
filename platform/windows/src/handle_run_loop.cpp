#include "tolvex/windows/handle_run_loop.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

#include "tolvex/common/winsock.h"

namespace tolvex::windows_host {
namespace {

// WaitForMultipleObjects takes 64 handles, the wake-up event among them;
// MsgWaitForMultipleObjects one fewer, which is what a game's wait set gets.
constexpr std::size_t kMaxWaitHandles = MAXIMUM_WAIT_OBJECTS;
constexpr std::size_t kMaxGameWaitHandles = MAXIMUM_WAIT_OBJECTS - 1;
// Sockets past that many are looked at this often.
constexpr int kOverflowPollMs = 10;

int boundedForOverflow(int timeoutMs) { return timeoutMs < 0 ? kOverflowPollMs : std::min(timeoutMs, kOverflowPollMs); }

SOCKET socketOf(int fd) { return static_cast<SOCKET>(static_cast<std::intptr_t>(fd)); }

long networkEvents(unsigned events) {
  long wanted = FD_CLOSE;
  if ((events & platform::kIoReadable) != 0) wanted |= FD_READ | FD_ACCEPT;
  if ((events & platform::kIoWritable) != 0) wanted |= FD_WRITE | FD_CONNECT;
  return wanted;
}

short pollEvents(unsigned events) {
  short wanted = 0;
  if ((events & platform::kIoReadable) != 0) wanted |= POLLRDNORM;
  if ((events & platform::kIoWritable) != 0) wanted |= POLLWRNORM;
  return wanted;
}

unsigned readyEvents(short revents, unsigned wanted) {
  unsigned ready = 0;
  if ((revents & (POLLRDNORM | POLLRDBAND)) != 0) ready |= platform::kIoReadable;
  if ((revents & POLLWRNORM) != 0) ready |= platform::kIoWritable;
  if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) ready |= platform::kIoError;
  // A hung-up peer reads as end of file, which a reader must see.
  if ((revents & POLLHUP) != 0 && (wanted & platform::kIoReadable) != 0) ready |= platform::kIoReadable;
  return ready & (wanted | platform::kIoError);
}

// Reads the sockets' readiness without waiting; answers how many have some.
// A socket closed under its watch may fail the whole call, or be marked not
// valid yet left out of its count: asked one by one, each closed one is
// reported as not valid.
int pollNow(std::vector<WSAPOLLFD>& sockets) {
  if (sockets.empty()) return 0;
  if (WSAPoll(sockets.data(), static_cast<ULONG>(sockets.size()), 0) == SOCKET_ERROR) {
    for (WSAPOLLFD& entry : sockets) {
      entry.revents = 0;
      if (WSAPoll(&entry, 1, 0) == SOCKET_ERROR) entry.revents = POLLNVAL;
    }
  }
  return static_cast<int>(
      std::count_if(sockets.begin(), sockets.end(), [](const WSAPOLLFD& entry) { return entry.revents != 0; }));
}

}  // namespace

struct HandleRunLoop::Polled {
  std::vector<WSAPOLLFD> sockets;
  std::vector<std::uint64_t> generations;
  int ready = 0;
};

HandleRunLoop::HandleRunLoop(ClockMode mode) : common::PumpedRunLoop(mode) {
  wakeEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (wakeEvent_ == nullptr) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateEvent");
  }
}

HandleRunLoop::~HandleRunLoop() {
  closeDown();
  std::map<int, Watch> watches;
  {
    const std::lock_guard lock(mutex_);
    watches.swap(watches_);
  }
  for (auto& [fd, w] : watches) {
    WSAEventSelect(socketOf(fd), nullptr, 0);
    WSACloseEvent(w.event);
  }
  closeRetiredEvents();
  CloseHandle(wakeEvent_);
}

void HandleRunLoop::watch(int fd, unsigned events, std::function<void(unsigned ready)> onReady) {
  common::ensureWinsock();
  Watch replaced;
  {
    const std::lock_guard lock(mutex_);
    Watch& slot = watches_[fd];
    Handle event = slot.event != nullptr ? slot.event : WSACreateEvent();
    // A socket that cannot be selected (closed, not a socket) keeps its
    // watch: WSAPoll reports it as not valid, which ends the watch.
    WSAEventSelect(socketOf(fd), event, networkEvents(events));
    // The event object stays with the socket's new watch.
    replaced = std::exchange(slot, Watch{events, event, std::make_shared<std::function<void(unsigned)>>(std::move(onReady)),
                                         nextGeneration_++});
  }
  wake();
}

void HandleRunLoop::unwatch(int fd) {
  Watch removed;
  {
    const std::lock_guard lock(mutex_);
    const auto found = watches_.find(fd);
    if (found == watches_.end()) return;
    removed = std::move(found->second);
    watches_.erase(found);
    WSAEventSelect(socketOf(fd), nullptr, 0);
    // The pump thread may be sleeping on it: it closes it once awake.
    retiredEvents_.push_back(removed.event);
  }
  wake();
}

void HandleRunLoop::closeRetiredEvents() {
  std::vector<Handle> retired;
  {
    const std::lock_guard lock(mutex_);
    retired.swap(retiredEvents_);
  }
  for (Handle event : retired) WSACloseEvent(event);
}

HandleRunLoop::Polled HandleRunLoop::pollWatched() {
  Polled polled;
  {
    const std::lock_guard lock(mutex_);
    polled.sockets.reserve(watches_.size());
    polled.generations.reserve(watches_.size());
    for (const auto& [fd, w] : watches_) {
      // Resets the event: whoever waits next sleeps until something new happens.
      WSANETWORKEVENTS recorded{};
      WSAEnumNetworkEvents(socketOf(fd), w.event, &recorded);
      polled.sockets.push_back(WSAPOLLFD{socketOf(fd), pollEvents(w.events), 0});
      polled.generations.push_back(w.generation);
    }
  }
  polled.ready = pollNow(polled.sockets);
  return polled;
}

bool HandleRunLoop::waitAndDispatch(int timeoutMs) {
  // A game's own wait on the wait set is over once it turns the loop.
  closeRetiredEvents();
  Polled polled = pollWatched();
  if (polled.ready > 0) return dispatchReady(polled);
  std::vector<HANDLE> handles{wakeEvent_};
  {
    const std::lock_guard lock(mutex_);
    for (const auto& [fd, w] : watches_) {
      if (handles.size() == kMaxWaitHandles) {
        timeoutMs = boundedForOverflow(timeoutMs);
        break;
      }
      handles.push_back(w.event);
    }
  }
  const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                            timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  if (woke == WAIT_FAILED) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "WaitForMultipleObjects");
  }
  closeRetiredEvents();
  if (woke == WAIT_TIMEOUT || woke == WAIT_OBJECT_0) return false;
  polled = pollWatched();
  return polled.ready > 0 && dispatchReady(polled);
}

HandleRunLoop::WaitSet HandleRunLoop::waitSet() const {
  WaitSet set;
  set.timeoutMs = waitTimeoutMs(std::numeric_limits<double>::infinity());
  std::vector<WSAPOLLFD> sockets;
  {
    const std::lock_guard lock(mutex_);
    set.handles.push_back(wakeEvent_);
    for (const auto& [fd, w] : watches_) {
      if (set.handles.size() < kMaxGameWaitHandles) {
        set.handles.push_back(w.event);
      } else {
        // The sockets left out are looked at on a short time-out instead.
        set.timeoutMs = boundedForOverflow(set.timeoutMs);
      }
      sockets.push_back(WSAPOLLFD{socketOf(fd), pollEvents(w.events), 0});
    }
  }
  // A socket that is ready already (and whose event a wait has reset) must not
  // wait, nor one closed under its watch, whose report is due at the next turn.
  if (pollNow(sockets) > 0) set.timeoutMs = 0;
  return set;
}

bool HandleRunLoop::dispatchReady(const Polled& polled) {
  bool ran = false;
  for (std::size_t i = 0; i < polled.sockets.size(); ++i) {
    const WSAPOLLFD& entry = polled.sockets[i];
    if (entry.revents == 0) continue;
    const int fd = static_cast<int>(static_cast<std::intptr_t>(entry.fd));
    std::shared_ptr<std::function<void(unsigned)>> onReady;
    unsigned ready = 0;
    {
      const std::lock_guard lock(mutex_);
      const auto found = watches_.find(fd);
      // Unwatched or replaced by an earlier callback of this turn.
      if (found == watches_.end() || found->second.generation != polled.generations[i]) continue;
      ready = readyEvents(entry.revents, found->second.events);
      onReady = found->second.onReady;
      if ((entry.revents & POLLNVAL) != 0) {
        WSACloseEvent(found->second.event);
        watches_.erase(found);
      }
    }
    if (ready != 0) {
      (*onReady)(ready);
      ran = true;
    }
  }
  return ran;
}

void HandleRunLoop::wakeWaiter() const { SetEvent(wakeEvent_); }

}  // namespace tolvex::windows_host
