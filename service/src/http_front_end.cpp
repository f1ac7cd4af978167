#include "http_front_end.h"

#include "worker_pool.h"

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
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvex::sandbox {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::uint64_t kListenerId = 0;
constexpr std::uint64_t kWakeId = 1;
// The kernel caps it at net.core.somaxconn.
constexpr int kBacklog = 4096;
constexpr std::size_t kReadChunk = 64 * 1024;
// Bounds one connection's share of the loop per wake-up.
constexpr int kReadsPerEvent = 4;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// How long accepting pauses when descriptors or connections run out.
constexpr milliseconds kAcceptPause(100);

[[noreturn]] void failSystem(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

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

enum class Phase { Idle, Receiving, Processing, Sending, Lingering };

struct Connection {
  Connection(std::uint64_t connectionId, int socket, Peer from, HttpLimits limits,
             Clock::time_point now)
      : id(connectionId), fd(socket), peer(std::move(from)), parser(limits), phaseSince(now) {}

  Phase currentPhase() const {
    if (lingering) return Phase::Lingering;
    if (inFlight) return Phase::Processing;
    if (!out.empty()) return Phase::Sending;
    if (parser.midRequest()) return Phase::Receiving;
    return Phase::Idle;
  }

  std::uint64_t id;
  int fd;  // -1 once closed
  Peer peer;
  HttpRequestParser parser;
  std::string out;
  std::size_t sent = 0;
  bool inFlight = false;       // a request of this connection is at a worker
  bool peerClosed = false;     // the client sent its last byte
  bool closeAfterSend = false;  // the answer being sent is the last
  bool lingering = false;      // answered and shut down for writing; input is dropped
  Phase phase = Phase::Idle;
  Clock::time_point phaseSince;
  std::uint32_t events = EPOLLIN;
};

}  // namespace

class HttpFrontEnd::Loop {
 public:
  Loop(FrontEndOptions options, Handler handler, Refusal refusal)
      : options_(options),
        handler_(std::move(handler)),
        refusal_(std::move(refusal)),
        maxBuffered_(options.limits.maxHeadBytes + options.limits.maxBodyBytes + kReadChunk),
        shortestTimeout_(std::min({options.requestTimeout, options.idleTimeout,
                                   options.sendTimeout, options.lingerTimeout})),
        readBuffer_(kReadChunk) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) failSystem("epoll_create1");
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
      ::close(epoll_);
      failSystem("eventfd");
    }
  }

  ~Loop() {
    closeListener();
    for (auto& [id, connection] : connections_) {
      if (connection->fd >= 0) ::close(connection->fd);
    }
    ::close(wake_);
    ::close(epoll_);
  }

  int bind(const std::string& address, int port) {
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
    for (const addrinfo* a = found; a && listener_ < 0; a = a->ai_next) {
      const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            a->ai_protocol);
      if (fd < 0) continue;
      const int one = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, kBacklog) == 0) {
        listener_ = fd;
      } else {
        ::close(fd);
      }
    }
    if (listener_ < 0) throw std::runtime_error(failure);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
    return peerOf(bound).port;
  }

  void run() {
    if (stopping_) {
      closeListener();
      return;
    }
    if (listener_ < 0) throw std::logic_error("run() before bind()");
    workers_.emplace(options_.workers ? options_.workers : WorkerPool::machineSize());
    watch(listener_, kListenerId);
    watch(wake_, kWakeId);
    now_ = Clock::now();
    nextSweep_ = now_ + shortestTimeout_;

    std::array<epoll_event, 256> events{};
    while (!stopping_) {
      const auto wait = std::clamp<milliseconds::rep>(
          std::chrono::ceil<milliseconds>(nextSweep_ - now_).count(), 0, 1000);
      const int count = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()),
                                   static_cast<int>(wait));
      if (count < 0 && errno != EINTR) failSystem("epoll_wait");
      now_ = Clock::now();
      for (int i = 0; i < count; ++i) onEvent(events[i].data.u64, events[i].events);
      takeAnswers();
      if (now_ >= nextSweep_) sweep();
      reap();
    }
    closeListener();
    workers_->finish();
    // What fits in the socket buffers still goes out.
    takeAnswers();
    for (auto& [id, connection] : connections_) close(*connection);
    reap();
  }

  void stop() {
    stopping_ = true;
    wakeUp();
  }

 private:
  void watch(int fd, std::uint64_t id) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = id;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) failSystem("epoll_ctl");
  }

  void setEvents(int fd, std::uint64_t id, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
  }

  void wakeUp() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
  }

  void closeListener() {
    if (listener_ < 0) return;
    ::close(listener_);
    listener_ = -1;
  }

  void onEvent(std::uint64_t id, std::uint32_t events) {
    if (id == kListenerId) return accept();
    if (id == kWakeId) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto read = ::read(wake_, &count, sizeof count);
      return;
    }
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    Connection& c = *found->second;
    // Both directions are gone, or the socket failed: nobody is left to answer.
    if (events & (EPOLLERR | EPOLLHUP)) return close(c);
    if (events & EPOLLIN) receive(c);
    if (events & EPOLLOUT) flush(c);
    progress(c);
  }

  void accept() {
    while (!acceptPaused_) {
      if (connections_.size() >= options_.maxConnections) return pauseAccepting();
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      const int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&address), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) pauseAccepting();  // out of descriptors
        return;
      }
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      const std::uint64_t id = nextId_++;
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.u64 = id;
      if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
        ::close(fd);
        continue;
      }
      connections_.emplace(
          id, std::make_unique<Connection>(id, fd, peerOf(address), options_.limits, now_));
    }
  }

  void pauseAccepting() {
    acceptPaused_ = true;
    acceptResumes_ = now_ + kAcceptPause;
    nextSweep_ = std::min(nextSweep_, acceptResumes_);
    setEvents(listener_, kListenerId, 0);
  }

  void receive(Connection& c) {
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
    c.closeAfterSend = true;
    send(c, refusal_(c.parser.current(), status));
  }

  // Moves the connection on as far as it goes without waiting for the network
  // or a worker, then asks epoll for what it waits for.
  void progress(Connection& c) {
    while (c.fd >= 0 && c.out.empty() && !c.inFlight && !c.lingering && !stopping_) {
      if (c.closeAfterSend) {
        finishConnection(c);
        break;
      }
      if (!nextRequest(c)) break;
    }
    if (c.fd >= 0) settle(c);
  }

  // One step of reading requests; false when nothing more can happen now.
  bool nextRequest(Connection& c) {
    HttpRequest request;
    switch (c.parser.next(request)) {
      case HttpRequestParser::Result::Complete:
        dispatch(c, std::move(request));
        return false;
      case HttpRequestParser::Result::Failed:
        refuse(c, c.parser.failureStatus());
        return true;
      case HttpRequestParser::Result::NeedMore:
        break;
    }
    if (c.parser.takeContinueRequest()) {
      send(c, std::string(kContinue));
      return true;
    }
    if (!c.peerClosed) return false;
    // Nothing more will come: a request cut short can never be complete.
    if (c.parser.midRequest()) {
      refuse(c, 400);
      return true;
    }
    close(c);
    return false;
  }

  void dispatch(Connection& c, HttpRequest&& request) {
    c.inFlight = true;
    c.closeAfterSend = !request.keepAlive;
    workers_->submit([this, id = c.id, peer = c.peer, request = std::move(request)]() mutable {
      HttpAnswer answer;
      try {
        answer = handler_(std::move(request), peer);
      } catch (...) {
        answer = {refusal_(HttpRequest{}, 500), true};
      }
      {
        std::lock_guard lock(answersMutex_);
        answers_.emplace_back(id, std::move(answer));
      }
      wakeUp();
    });
  }

  void takeAnswers() {
    std::vector<std::pair<std::uint64_t, HttpAnswer>> answers;
    {
      std::lock_guard lock(answersMutex_);
      answers.swap(answers_);
    }
    for (auto& [id, answer] : answers) {
      const auto found = connections_.find(id);
      if (found == connections_.end()) continue;  // the client went away meanwhile
      Connection& c = *found->second;
      c.inFlight = false;
      c.closeAfterSend = c.closeAfterSend || answer.close;
      send(c, std::move(answer.bytes));
      progress(c);
    }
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
    if (c.lingering || (!c.peerClosed && !c.closeAfterSend && c.parser.buffered() < maxBuffered_)) {
      wanted |= EPOLLIN;
    }
    if (!c.out.empty()) wanted |= EPOLLOUT;
    if (wanted != c.events) {
      c.events = wanted;
      setEvents(c.fd, c.id, wanted);
    }
  }

  std::optional<milliseconds> timeoutOf(Phase phase) const {
    switch (phase) {
      case Phase::Idle: return options_.idleTimeout;
      case Phase::Receiving: return options_.requestTimeout;
      case Phase::Sending: return options_.sendTimeout;
      case Phase::Lingering: return options_.lingerTimeout;
      case Phase::Processing: return std::nullopt;
    }
    return std::nullopt;
  }

  // Every deadline is a phase's start plus its timeout, so none can fall
  // earlier than the shortest timeout from now.
  void sweep() {
    Clock::time_point next = now_ + shortestTimeout_;
    std::vector<Connection*> expired;
    for (auto& [id, connection] : connections_) {
      const auto timeout = timeoutOf(connection->phase);
      if (!timeout || connection->fd < 0) continue;
      const auto deadline = connection->phaseSince + *timeout;
      if (deadline <= now_) {
        expired.push_back(connection.get());
      } else {
        next = std::min(next, deadline);
      }
    }
    for (Connection* c : expired) {
      if (c->phase == Phase::Receiving) {
        refuse(*c, 408);
        progress(*c);
      } else {
        close(*c);
      }
    }
    if (acceptPaused_) {
      if (now_ >= acceptResumes_) {
        acceptPaused_ = false;
        setEvents(listener_, kListenerId, EPOLLIN);
      } else {
        next = std::min(next, acceptResumes_);
      }
    }
    nextSweep_ = next;
  }

  void close(Connection& c) {
    if (c.fd < 0) return;
    ::close(c.fd);
    c.fd = -1;
    closed_.push_back(c.id);
  }

  // Connections are erased only here, so none disappears under a caller.
  void reap() {
    for (const std::uint64_t id : closed_) connections_.erase(id);
    closed_.clear();
  }

  FrontEndOptions options_;
  Handler handler_;
  Refusal refusal_;
  std::size_t maxBuffered_;
  milliseconds shortestTimeout_;
  std::vector<char> readBuffer_;

  int epoll_ = -1;
  int wake_ = -1;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};

  std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections_;
  std::vector<std::uint64_t> closed_;
  std::uint64_t nextId_ = kWakeId + 1;
  Clock::time_point now_ = Clock::now();
  Clock::time_point nextSweep_ = now_;
  bool acceptPaused_ = false;
  Clock::time_point acceptResumes_;

  std::mutex answersMutex_;
  std::vector<std::pair<std::uint64_t, HttpAnswer>> answers_;
  // Last, so that its threads end before anything they use.
  std::optional<WorkerPool> workers_;
};

HttpFrontEnd::HttpFrontEnd(FrontEndOptions options, Handler handler, Refusal refusal)
    : loop_(std::make_unique<Loop>(options, std::move(handler), std::move(refusal))) {}

HttpFrontEnd::~HttpFrontEnd() = default;

int HttpFrontEnd::bind(const std::string& address, int port) { return loop_->bind(address, port); }

void HttpFrontEnd::run() { loop_->run(); }

void HttpFrontEnd::stop() { loop_->stop(); }

}  // namespace tolvex::sandbox
