/*
 * Serves HTTP over non-blocking sockets with one epoll loop per thread. The first loop accepts and
 * deals sockets out in turn; from then on a connection belongs to one loop, which reads into its
 * parser, calls the handler and writes the answer. Other threads reach a loop through its arrivals
 * list and its mailbox, each guarded by a mutex and announced by an eventfd. A handler may hold a
 * request back, to be served again on a wake or answered with a fallback at its deadline. Closing
 * marks a connection, and the end of the turn erases it. Call bind before run; stop ends all
 * loops.
 */
#include "http_front_end.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvex::sandbox {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Ids carried in epoll's event data. These three are reserved; connection ids count up from 3.
constexpr std::uint64_t kListenerId = 0;
constexpr std::uint64_t kWakeId = 1;
constexpr std::uint64_t kMailboxId = 2;
// The kernel caps it at net.core.somaxconn.
constexpr int kBacklog = 4096;
// Size of a loop's read buffer, and also the slack in maxBuffered_, since a read may begin just
// below that bound.
constexpr std::size_t kReadChunk = 64 * 1024;
// Bound one connection's share of its loop per turn.
constexpr int kReadsPerEvent = 4;
constexpr int kRequestsPerTurn = 16;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// How long accepting pauses when descriptors or connections run out.
constexpr milliseconds kAcceptPause(100);

[[noreturn]] void failSystem(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Gives the numeric address and the port in host byte order; a family other than IPv4 or IPv6
// gives an empty Peer. bind also uses it to learn the port it got.
Peer peerOf(const sockaddr_storage& address) {
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text.data(), text.size());
    return {text.data(), ntohs(v4.sin_port)};
  }
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text.data(), text.size());
    return {text.data(), ntohs(v6.sin6_port)};
  }
  return {};
}

// What a connection is waiting for; it selects the deadline and what sweep does once that has
// passed.
enum class Phase { Idle, Receiving, Sending, Holding, Lingering };

// Belongs to one loop and is touched on that loop's thread only. After close it stays in the map
// with fd -1 until reap, so code holding a reference must check fd before going on.
struct Connection {
  Connection(std::uint64_t connectionId, int socket, Peer from, HttpLimits limits,
             Clock::time_point now)
      : id(connectionId), fd(socket), peer(std::move(from)), parser(limits), phaseSince(now) {}

  // The order of the tests matters, as several can hold at once: a connection still sending one
  // answer may already have half of the next request in its parser, and counts as Sending.
  Phase currentPhase() const {
    if (lingering) return Phase::Lingering;
    if (held) return Phase::Holding;
    if (!out.empty()) return Phase::Sending;
    if (parser.midRequest()) return Phase::Receiving;
    return Phase::Idle;
  }

  std::uint64_t id;
  int fd;  // -1 once closed
  Peer peer;
  HttpRequestParser parser;
  std::string out;
  // How much of `out` the kernel has taken; bytes are not erased from the front, and both are
  // reset once everything is out.
  std::size_t sent = 0;
  bool peerClosed = false;      // the client sent its last byte
  bool closeAfterSend = false;  // the answer being sent is the last
  bool lingering = false;       // answered and shut down for writing; input is dropped
  // The phase as of the last settle; currentPhase may already differ in the middle of a turn.
  Phase phase = Phase::Idle;
  Clock::time_point phaseSince;
  // The mask epoll currently has for the socket, so that settle makes a system call only on a
  // change. It must start out equal to what add registers.
  std::uint32_t events = EPOLLIN;

  // A request the handler holds back, and what goes out when the hold ends.
  struct Held {
    HttpRequest request;
    std::string fallback;
    bool close = false;
    Clock::time_point until;
    std::shared_ptr<RequestWaker::Target> target;  // its wakers expire with it
  };
  std::optional<Held> held;
  // Goes up with each hold, so a late wake for an earlier hold is not taken for the present one.
  std::uint64_t holdGeneration = 0;
};

}  // namespace

// Where wakers, from any thread, leave the held requests to serve again; the
// loop takes them when the descriptor fires. It owns the descriptor, so a
// waker that outlives its loop writes to nobody else's.
struct HeldRequestMailbox {
  HeldRequestMailbox() : fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd < 0) failSystem("eventfd");
  }
  ~HeldRequestMailbox() { ::close(fd); }
  HeldRequestMailbox(const HeldRequestMailbox&) = delete;
  HeldRequestMailbox& operator=(const HeldRequestMailbox&) = delete;

  void post(std::uint64_t connection, std::uint64_t generation) {
    {
      std::lock_guard lock(mutex);
      woken.emplace_back(connection, generation);
    }
    // Written after the entry is in the list, so the loop finds it when the descriptor fires.
    // Should the counter be full, the write fails, but the descriptor is readable already and the
    // loop still comes.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
  }

  std::vector<std::pair<std::uint64_t, std::uint64_t>> take() {
    std::uint64_t count = 0;
    // The counter is cleared before the list is taken. A post in between costs at most one empty
    // turn; the other way round, its signal could be cleared while its entry stayed behind.
    [[maybe_unused]] const auto read = ::read(fd, &count, sizeof count);
    std::lock_guard lock(mutex);
    return std::exchange(woken, {});
  }

  const int fd;
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> woken;  // connection, hold generation
};

// The held connection owns this and wakers refer to it weakly, so ending the hold is enough to
// disarm them.
struct RequestWaker::Target {
  std::weak_ptr<HeldRequestMailbox> mailbox;
  std::uint64_t connection = 0;
  std::uint64_t generation = 0;
};

void RequestWaker::wake() const {
  const auto target = target_.lock();
  if (!target) return;
  // The locked pointer keeps the mailbox and its descriptor alive during the post, even if the
  // loop is destroyed meanwhile.
  if (const auto mailbox = target->mailbox.lock()) mailbox->post(target->connection, target->generation);
}

// What every loop shares.
struct HttpFrontEnd::Shared {
  FrontEndOptions options;
  Handler handler;
  Refusal refusal;
  int listener = -1;
  std::atomic<bool> stopping{false};
  // Open sockets across all loops: raised by the accepting loop, lowered by whichever loop closes
  // the socket.
  std::atomic<std::size_t> connections{0};
};

// One thread's event loop: its connections, read and written without
// blocking; a complete request is served on the spot, so a connection's
// pipelined requests are answered one after the other, in order.
class HttpFrontEnd::Loop {
 public:
  // maxBuffered_ leaves room for one request of the largest size plus a read: with limits of 16
  // KiB for the head and 1024 KiB for the body, reading stops at 1104 KiB.
  explicit Loop(Shared& shared)
      : shared_(shared),
        options_(shared.options),
        maxBuffered_(options_.limits.maxHeadBytes + options_.limits.maxBodyBytes + kReadChunk),
        shortestTimeout_(std::min({options_.requestTimeout, options_.idleTimeout,
                                   options_.sendTimeout, options_.lingerTimeout})),
        readBuffer_(kReadChunk),
        mailbox_(std::make_shared<HeldRequestMailbox>()) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) failSystem("epoll_create1");
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // A constructor that throws gets no destructor call, so epoll_ is closed by hand.
    if (wake_ < 0) {
      ::close(epoll_);
      failSystem("eventfd");
    }
    watch(wake_, kWakeId);
    watch(mailbox_->fd, kMailboxId);
  }

  ~Loop() {
    for (auto& [id, connection] : connections_) close(*connection);
    // Sockets dealt to this loop but not yet added have no Connection to close them.
    for (const auto& [fd, peer] : arrivals_) ::close(fd);
    ::close(wake_);
    ::close(epoll_);
  }

  // The loop that also accepts deals new connections out to `loops` in turn.
  void acceptFor(std::vector<std::unique_ptr<Loop>>* loops) {
    loops_ = loops;
    watch(shared_.listener, kListenerId);
  }

  // One turn takes the time once, resumes connections left over from the last turn, handles
  // events, sweeps if due and erases closed connections last. Everything within the turn works
  // with the same now_.
  void run() {
    now_ = Clock::now();
    nextSweep_ = now_ + shortestTimeout_;
    std::array<epoll_event, 256> events{};
    while (!shared_.stopping) {
      // Rounded up, because 0.4 ms cut to 0 would make the loop spin until the sweep is due. The
      // wait is clamped to 0 to 1000 ms, and is 0 while connections have requests left to serve.
      const auto untilSweep = std::chrono::ceil<milliseconds>(nextSweep_ - now_).count();
      const int wait = unfinished_.empty()
                           ? static_cast<int>(std::clamp<milliseconds::rep>(untilSweep, 0, 1000))
                           : 0;
      const int count = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), wait);
      // An interrupted wait leaves count at -1, so the event loop below runs zero times and the
      // turn goes on.
      if (count < 0 && errno != EINTR) failSystem("epoll_wait");
      now_ = Clock::now();
      // Takes the list away first, since progress may append to unfinished_ again; those entries
      // wait for the next turn.
      for (const std::uint64_t id : std::exchange(unfinished_, {})) {
        if (const auto found = connections_.find(id); found != connections_.end()) {
          progress(*found->second);
        }
      }
      for (int i = 0; i < count; ++i) onEvent(events[i].data.u64, events[i].events);
      if (now_ >= nextSweep_) sweep();
      reap();
    }
    // What fits in the socket buffers still goes out.
    for (auto& [id, connection] : connections_) {
      flush(*connection);
      close(*connection);
    }
    reap();
  }

  // From any thread.
  void adopt(int fd, Peer peer) {
    {
      std::lock_guard lock(arrivalsMutex_);
      arrivals_.emplace_back(fd, std::move(peer));
    }
    wakeUp();
  }

  void wakeUp() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
  }

 private:
  void watch(int fd, std::uint64_t id) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = id;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) failSystem("epoll_ctl");
  }

  // A mask of 0 silences readiness but keeps the descriptor registered; epoll still reports errors
  // and hang-ups.
  void setEvents(int fd, std::uint64_t id, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
  }

  void onEvent(std::uint64_t id, std::uint32_t events) {
    if (id == kListenerId) return accept();
    if (id == kWakeId) return takeArrivals();
    if (id == kMailboxId) return serveWoken();
    // Looked up by id and not by descriptor: the kernel reuses descriptor numbers, while ids are
    // not reused, so a stale id cannot reach a newer connection.
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    Connection& c = *found->second;
    // Both directions are gone, or the socket failed: nobody is left to answer.
    if (events & (EPOLLERR | EPOLLHUP)) return close(c);
    // receive and flush may close the connection; the calls after them test fd, and the object
    // lives until reap.
    if (events & EPOLLIN) receive(c);
    if (events & EPOLLOUT) flush(c);
    progress(c);
  }

  void accept() {
    while (!acceptPaused_) {
      // Only one loop accepts, so no other can raise the count between this test and the increment
      // below.
      if (shared_.connections >= options_.maxConnections) return pauseAccepting();
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      const int fd = accept4(shared_.listener, reinterpret_cast<sockaddr*>(&address), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        // The client gave up while queued, or a signal came in: neither says anything about the
        // next connection.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) pauseAccepting();  // out of descriptors
        return;
      }
      // Counted before the hand-over, because the owning loop lowers the count when it closes the
      // socket or cannot register it.
      ++shared_.connections;
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // With three loops, connections go to loops 0, 1, 2, 0 and so on; the accepting loop takes
      // its share directly, without the arrivals list.
      Loop& owner = *(*loops_)[nextLoop_++ % loops_->size()];
      if (&owner == this) {
        add(fd, peerOf(address));
      } else {
        owner.adopt(fd, peerOf(address));
      }
    }
  }

  void pauseAccepting() {
    acceptPaused_ = true;
    acceptResumes_ = now_ + kAcceptPause;
    nextSweep_ = std::min(nextSweep_, acceptResumes_);
    // The listener is level-triggered, so with clients still queued it would end every wait at
    // once. sweep turns it on again, which is why nextSweep_ is pulled forward above.
    setEvents(shared_.listener, kListenerId, 0);
  }

  void takeArrivals() {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(wake_, &count, sizeof count);
    std::vector<std::pair<int, Peer>> arrivals;
    {
      std::lock_guard lock(arrivalsMutex_);
      arrivals.swap(arrivals_);
    }
    for (auto& [fd, peer] : arrivals) add(fd, std::move(peer));
  }

  void add(int fd, Peer peer) {
    const std::uint64_t id = nextId_++;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = id;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
      ::close(fd);
      --shared_.connections;
      return;
    }
    connections_.emplace(
        id, std::make_unique<Connection>(id, fd, std::move(peer), options_.limits, now_));
  }

  void receive(Connection& c) {
    // Stops at the buffer bound unless input is being dropped anyway. A read that does not fill
    // the buffer most likely emptied the socket, so the extra recv is saved; if not, epoll reports
    // it again.
    for (int i = 0; i < kReadsPerEvent && (c.lingering || c.parser.buffered() < maxBuffered_);
         ++i) {
      const ssize_t n = recv(c.fd, readBuffer_.data(), readBuffer_.size(), 0);
      if (n > 0) {
        if (!c.lingering) c.parser.append({readBuffer_.data(), static_cast<std::size_t>(n)});
        if (static_cast<std::size_t>(n) < readBuffer_.size()) break;
      } else if (n == 0) {
        c.peerClosed = true;
        break;
      } else if (errno == EINTR) {
        continue;
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        break;
      } else {
        return close(c);
      }
    }
    if (c.lingering && c.peerClosed) close(c);
  }

  void send(Connection& c, std::string bytes) {
    if (c.out.empty()) {
      c.out = std::move(bytes);
    } else {
      c.out += bytes;
    }
    flush(c);
  }

  void flush(Connection& c) {
    while (c.fd >= 0 && !c.out.empty()) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error return, where SIGPIPE would by
      // default end the process.
      const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
      if (n > 0) {
        c.sent += static_cast<std::size_t>(n);
        if (c.sent == c.out.size()) {
          c.out.clear();
          c.sent = 0;
        }
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return;
      } else {
        return close(c);
      }
    }
  }

  void refuse(Connection& c, int status) {
    // Set first, so that progress finishes the connection as soon as the refusal is out. The
    // parser is not asked for another request after that.
    c.closeAfterSend = true;
    send(c, shared_.refusal(c.parser.current(), status));
  }

  // Moves the connection on as far as it goes without waiting for the
  // network, then asks epoll for what it waits for. A connection with more
  // requests than one turn serves is taken up again on the next turn.
  void progress(Connection& c) {
    // A non-empty `out` stops the loop: the next pipelined request is not served until the client
    // has taken the previous answer, which keeps answers in order and bounds what piles up.
    for (int served = 0; c.fd >= 0 && c.out.empty() && !c.lingering && !c.held;) {
      if (c.closeAfterSend) {
        finishConnection(c);
        break;
      }
      // With 20 small requests buffered and their answers sent at once, 16 are served now and 4 on
      // the next turn, after other connections had theirs.
      if (served == kRequestsPerTurn) {
        unfinished_.push_back(c.id);
        break;
      }
      if (!nextRequest(c, served)) break;
    }
    if (c.fd >= 0) settle(c);
  }

  // One step of reading requests; false when nothing more can happen now.
  bool nextRequest(Connection& c, int& served) {
    HttpRequest request;
    switch (c.parser.next(request)) {
      case HttpRequestParser::Result::Complete:
        ++served;
        serve(c, std::move(request));
        return true;
      case HttpRequestParser::Result::Failed:
        refuse(c, c.parser.failureStatus());
        return true;
      case HttpRequestParser::Result::NeedMore:
        break;
    }
    // Reached only when the request is incomplete, so a client that sent its body without waiting
    // gets no interim answer.
    if (c.parser.takeContinueRequest()) {
      send(c, std::string(kContinue));
      return true;
    }
    // Tested after parsing: complete requests that arrived before the client closed its side are
    // still answered.
    if (!c.peerClosed) return false;
    // Nothing more will come: a request cut short can never be complete.
    if (c.parser.midRequest()) {
      refuse(c, 400);
      return true;
    }
    close(c);
    return false;
  }

  void serve(Connection& c, HttpRequest&& request) {
    c.closeAfterSend = !request.keepAlive;
    HttpAnswer answer;
    try {
      answer = shared_.handler(std::move(request), c.peer);
    } catch (...) {
      // The request was moved into the handler and cannot be passed on, so the refusal gets an
      // empty one. The connection closes after it.
      answer = {shared_.refusal(HttpRequest{}, 500), true, std::nullopt};
    }
    if (answer.hold) return hold(c, std::move(answer));
    c.closeAfterSend = c.closeAfterSend || answer.close;
    send(c, std::move(answer.bytes));
  }

  // Keeps the request until it is woken or its hold ends; nothing is sent meanwhile.
  void hold(Connection& c, HttpAnswer answer) {
    HttpAnswer::Hold& asked = *answer.hold;
    const auto target = std::make_shared<RequestWaker::Target>(
        RequestWaker::Target{mailbox_, c.id, ++c.holdGeneration});
    const auto until = now_ + asked.duration;
    // Stored before onHeld runs, as the waker may fire at once, even from inside onHeld. post just
    // queues the wake, so the request is served on a later pass and not recursively.
    c.held = Connection::Held{std::move(asked.request), std::move(answer.bytes), answer.close, until, target};
    nextSweep_ = std::min(nextSweep_, until);
    if (asked.onHeld) asked.onHeld(RequestWaker(target));
  }

  void serveWoken() {
    for (const auto& [id, generation] : mailbox_->take()) {
      const auto found = connections_.find(id);
      if (found == connections_.end()) continue;
      Connection& c = *found->second;
      // Drops wakes that came too late or twice. If hold 1 timed out and hold 2 has begun, an
      // entry with generation 1 must not end hold 2.
      if (c.fd < 0 || !c.held || c.held->target->generation != generation) continue;
      HttpRequest request = std::move(c.held->request);
      // Cleared before serving, because the handler may hold the request again, and serve then
      // fills c.held anew. The old fallback is discarded.
      c.held.reset();
      serve(c, std::move(request));
      progress(c);
    }
  }

  // The hold is over without a wake: the answer written when it began goes out.
  void releaseHold(Connection& c) {
    std::string fallback = std::move(c.held->fallback);
    c.closeAfterSend = c.closeAfterSend || c.held->close;
    c.held.reset();  // its wakers expire before the answer is out, not after
    send(c, std::move(fallback));
  }

  // After the last answer: close at once if the client is done sending, else
  // stop writing and drop its input for a while.
  void finishConnection(Connection& c) {
    if (c.peerClosed) return close(c);
    ::shutdown(c.fd, SHUT_WR);
    c.lingering = true;
  }

  void settle(Connection& c) {
    if (const Phase phase = c.currentPhase(); phase != c.phase) {
      c.phase = phase;
      c.phaseSince = now_;
    }
    std::uint32_t wanted = 0;
    // Without EPOLLIN, unread bytes stay in the kernel and TCP slows the client down. Interest
    // must go once the peer has closed, since end of input stays readable and would fire on every
    // turn.
    if (c.lingering || (!c.peerClosed && !c.closeAfterSend && c.parser.buffered() < maxBuffered_)) {
      wanted |= EPOLLIN;
    }
    if (!c.out.empty()) wanted |= EPOLLOUT;
    if (wanted != c.events) {
      c.events = wanted;
      setEvents(c.fd, c.id, wanted);
    }
  }

  milliseconds timeoutOf(Phase phase) const {
    switch (phase) {
      case Phase::Idle: return options_.idleTimeout;
      case Phase::Receiving: return options_.requestTimeout;
      case Phase::Sending: return options_.sendTimeout;
      case Phase::Holding:
      case Phase::Lingering: break;
    }
    return options_.lingerTimeout;
  }

  Clock::time_point deadlineOf(const Connection& c) const {
    // A hold brings its own deadline, set by the handler's duration, instead of one of the
    // configured timeouts.
    if (c.phase == Phase::Holding && c.held) return c.held->until;
    return c.phaseSince + timeoutOf(c.phase);
  }

  // Every deadline but a hold's is a phase's start plus its timeout, so none
  // can fall earlier than the shortest timeout from now; a hold moves the
  // sweep forward itself when it begins.
  void sweep() {
    Clock::time_point next = now_ + shortestTimeout_;
    std::vector<Connection*> expired;
    for (auto& [id, connection] : connections_) {
      if (connection->fd < 0) continue;
      const auto deadline = deadlineOf(*connection);
      if (deadline <= now_) {
        expired.push_back(connection.get());
      } else {
        next = std::min(next, deadline);
      }
    }
    for (Connection* c : expired) {
      // A request that came too slowly gets a 408 and an expired hold its fallback; idle, stalled
      // and lingering connections are closed without a word.
      if (c->phase == Phase::Receiving) {
        refuse(*c, 408);
        progress(*c);
      } else if (c->phase == Phase::Holding) {
        releaseHold(*c);
        progress(*c);
      } else {
        close(*c);
      }
    }
    if (acceptPaused_) {
      if (now_ >= acceptResumes_) {
        acceptPaused_ = false;
        setEvents(shared_.listener, kListenerId, EPOLLIN);
      } else {
        next = std::min(next, acceptResumes_);
      }
    }
    nextSweep_ = next;
  }

  void close(Connection& c) {
    // Makes a second close harmless: the count is lowered and the id queued once per connection.
    if (c.fd < 0) return;
    ::close(c.fd);
    c.fd = -1;
    // Expires the wakers now, ahead of the erasure in reap.
    c.held.reset();
    --shared_.connections;
    closed_.push_back(c.id);
  }

  // Connections are erased only here, so none disappears under a caller.
  void reap() {
    for (const std::uint64_t id : closed_) connections_.erase(id);
    closed_.clear();
  }

  Shared& shared_;
  const FrontEndOptions& options_;
  std::size_t maxBuffered_;
  milliseconds shortestTimeout_;
  std::vector<char> readBuffer_;
  int epoll_ = -1;
  int wake_ = -1;
  std::shared_ptr<HeldRequestMailbox> mailbox_;

  std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections_;
  std::vector<std::uint64_t> closed_;
  std::vector<std::uint64_t> unfinished_;
  std::uint64_t nextId_ = kMailboxId + 1;
  Clock::time_point now_ = Clock::now();
  Clock::time_point nextSweep_ = now_;

  std::vector<std::unique_ptr<Loop>>* loops_ = nullptr;  // set on the accepting loop
  std::size_t nextLoop_ = 0;
  bool acceptPaused_ = false;
  Clock::time_point acceptResumes_;

  std::mutex arrivalsMutex_;
  std::vector<std::pair<int, Peer>> arrivals_;
};

HttpFrontEnd::HttpFrontEnd(FrontEndOptions options, Handler handler, Refusal refusal)
    : shared_(std::make_unique<Shared>()) {
  // Filled in before the loops are built, as their constructors read the limits and timeouts from
  // it.
  shared_->options = options;
  shared_->handler = std::move(handler);
  shared_->refusal = std::move(refusal);
  const unsigned threads = options.threads ? options.threads : machineSize();
  for (unsigned i = 0; i < threads; ++i) loops_.push_back(std::make_unique<Loop>(*shared_));
}

HttpFrontEnd::~HttpFrontEnd() {
  // The loops go first: their destructors close connections and still lower the count in shared_.
  loops_.clear();
  if (shared_->listener >= 0) ::close(shared_->listener);
}

// hardware_concurrency may return 0 when it cannot tell; 0 and 1 both become 2.
unsigned HttpFrontEnd::machineSize() { return std::max(2u, std::thread::hardware_concurrency()); }

int HttpFrontEnd::bind(const std::string& address, int port) {
  const std::string failure = fmt::format("cannot listen on {} port {}", address, port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int error = getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found);
      error != 0) {
    throw std::runtime_error(fmt::format("{}: {}", failure, gai_strerror(error)));
  }
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
  int& listener = shared_->listener;
  // Takes the first resolved address that can be bound and listened on; the rest are not tried.
  for (const addrinfo* a = found; a && listener < 0; a = a->ai_next) {
    const int fd =
        socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int one = 1;
    // Allows a restart to bind while connections of the previous run linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, kBacklog) == 0) {
      listener = fd;
    } else {
      ::close(fd);
    }
  }
  if (listener < 0) throw std::runtime_error(failure);
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
  // Read back from the socket, so with port 0 the caller learns which one the kernel chose.
  return peerOf(bound).port;
}

void HttpFrontEnd::run() {
  // stop came before run: nothing is served. stopping is not reset, so a stopped front end cannot
  // run again.
  if (shared_->stopping) {
    if (shared_->listener >= 0) ::close(std::exchange(shared_->listener, -1));
    return;
  }
  if (shared_->listener < 0) throw std::logic_error("run() before bind()");
  loops_.front()->acceptFor(&loops_);
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < loops_.size(); ++i) {
    threads.emplace_back([loop = loops_[i].get()] { loop->run(); });
  }
  // The calling thread runs the accepting loop, so run blocks until stop; the listener is closed
  // after the other threads have ended.
  loops_.front()->run();
  for (auto& thread : threads) thread.join();
  ::close(std::exchange(shared_->listener, -1));
}

void HttpFrontEnd::stop() {
  shared_->stopping = true;
  // The flag is set before the wake-ups, so a loop roused from epoll_wait sees it at its next
  // check instead of sleeping for up to a second more.
  for (auto& loop : loops_) loop->wakeUp();
}

}  // namespace tolvex::sandbox
