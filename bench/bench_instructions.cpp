// Requests for callgrind to count: what a login costs in instructions,
// through the SDK and through raw libcurl, against one in-process server
// that answers every request at once.
//
//   bench_instructions PATH COUNT
//
// PATH is one of
//   game     iosLogin(1000) through the C API on the headless host, log off
//            (real mode), the way a game calls it: each login runs until the
//            engine's handler has the "didFinishedLogin" message, the loop
//            sleeping on the host's wait set between ticks;
//   service  TolvexPlatformAPI::login on the same host, until its completion;
//   raw      libcurl's multi interface posting the bytes of the SDK's login
//            body to the same server: one multi and one easy handle, both
//            reused, the header fields the SDK sends.
// Every run first makes a few requests of its kind (connections open, caches
// warm), then COUNT requests inside measuredRequests(), the only function
// bench/instructions.sh has callgrind count, and only on the main thread:
// the server's thread is never counted. The difference of two runs of
// different COUNT, divided by the difference of the counts, is the cost of
// one request with every fixed cost gone.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "account/TolvexPlatformAPI.h"
#include "raw_poster.h"
#include "tolvex/tolvex_bridge.h"
#include "tolvex/tolvex_host.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWarmUpRequests = 8;
constexpr std::string_view kAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 62\r\n\r\n"
    R"({"code":200,"userkey":"U0000000001","linktoken":"T0123456789"})";

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bench_instructions: %s\n", why.c_str());
  std::exit(1);
}

// Answers every request on every connection at once, in one write, with
// TCP_NODELAY, on a thread of its own; keeps the last request body it read.
class InstantServer {
 public:
  InstantServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::listen(listener_, 64) != 0) {
      fail("the server cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~InstantServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }

  InstantServer(const InstantServer&) = delete;
  InstantServer& operator=(const InstantServer&) = delete;

  [[nodiscard]] std::string baseURL() const { return fmt::format("http://127.0.0.1:{}", port_); }

  std::string lastBody() {
    std::lock_guard lock(mutex_);
    return lastBody_;
  }

 private:
  struct Client {
    int fd;
    std::string pending;
  };

  void serve() {
    std::vector<Client> clients;
    for (;;) {
      std::vector<pollfd> watched{{listener_, POLLIN, 0}};
      for (const Client& client : clients) watched.push_back({client.fd, POLLIN, 0});
      if (::poll(watched.data(), watched.size(), -1) < 0) continue;
      if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
      if (watched[0].revents & POLLIN) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) break;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        clients.push_back({fd, {}});
      }
      for (std::size_t i = 1; i < watched.size(); ++i) {
        if (watched[i].revents == 0) continue;
        Client& client = clients[i - 1];
        if (!readAndAnswer(client)) {
          ::close(client.fd);
          client.fd = -1;
        }
      }
      std::erase_if(clients, [](const Client& client) { return client.fd < 0; });
    }
    for (const Client& client : clients) ::close(client.fd);
  }

  // Reads what arrived and answers each complete request; false once the client is gone.
  bool readAndAnswer(Client& client) {
    char buffer[16384];
    const ssize_t got = ::read(client.fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    client.pending.append(buffer, static_cast<std::size_t>(got));
    for (;;) {
      const std::size_t headEnd = client.pending.find("\r\n\r\n");
      if (headEnd == std::string::npos) return true;
      std::size_t bodyLength = 0;
      if (const auto field = client.pending.find("Content-Length: "); field < headEnd) {
        bodyLength = std::strtoul(client.pending.c_str() + field + 16, nullptr, 10);
      }
      if (client.pending.size() < headEnd + 4 + bodyLength) return true;
      {
        std::lock_guard lock(mutex_);
        lastBody_ = client.pending.substr(headEnd + 4, bodyLength);
      }
      client.pending.erase(0, headEnd + 4 + bodyLength);
      if (::write(client.fd, kAnswer.data(), kAnswer.size()) != static_cast<ssize_t>(kAnswer.size())) return false;
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string lastBody_;
};

// The headless host started through the C API in a folder of its own, on
// disk beside the program (a tmpfs would hide the preferences' writes from a
// wall-time look), signed in once so that every later login is the same.
class GameHost {
 public:
  explicit GameHost(const std::string& baseURL) {
    std::string pattern = (fs::current_path() / "tolvex-bench-instructions-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a data folder");
    dir_ = pattern;
    const fs::path settings = dir_ / "settings.json";
    std::ofstream(settings) << fmt::format(R"({{"serviceBaseURL": "{0}", "alphaBaseURL": "{0}", "dataDir": "{1}"}})",
                                           baseURL, (dir_ / "data").string());
    if (tolvex_host_start(settings.c_str(), 1) != TOLVEX_HOST_STARTED) fail("the headless host did not start");
    tolvex_host_set_message_handler(&GameHost::onMessage, this);
    iosSetGameRootViewController();
    iosInitSDK("10001", 1);
    // With a push token the login goes at once instead of 2 seconds later.
    const unsigned char token[16] = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71,
                                     0x82, 0x93, 0xa4, 0xb5, 0xc6, 0xd7, 0xe8, 0xf9};
    tolvex_host_register_push_token(token, sizeof token);
    // Whatever start-up has queued (push registration, the launch hook).
    pumpUntil([] { return false; }, 3);
  }

  ~GameHost() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  GameHost(const GameHost&) = delete;
  GameHost& operator=(const GameHost&) = delete;

  bool gameLogin() {
    finished_ = false;
    iosLogin(1000);
    pumpUntil([this] { return finished_; }, -1);
    return succeeded_;
  }

  bool serviceLogin() {
    bool done = false;
    bool succeeded = false;
    TolvexPlatformAPI::login([&](bool ok) {
      done = true;
      succeeded = ok;
    });
    pumpUntil([&] { return done; }, -1);
    return succeeded;
  }

 private:
  static void onMessage(const char* /*object*/, const char* method, const char* /*text*/, void* context) {
    auto* self = static_cast<GameHost*>(context);
    const std::string_view name(method);
    if (name == "didFinishedLogin" || name == "didFailedLogin") {
      self->finished_ = true;
      self->succeeded_ = name == "didFinishedLogin";
    }
  }

  // As an engine whose loop sleeps: wait on the host's descriptors and next
  // timer, then tick. Gives up after `turns` idle turns when turns >= 0.
  static void pumpUntil(const std::function<bool()>& done, int turns) {
    pollfd descriptors[64];
    while (!done()) {
      int timeout = -1;
      const int count = tolvex_host_wait_set(descriptors, 64, &timeout);
      if (count < 0 || count > 64) fail("the host's wait set does not fit");
      if (turns >= 0 && timeout != 0) {
        if (turns-- == 0) return;
        timeout = 0;
      }
      ::poll(descriptors, static_cast<nfds_t>(count), timeout);
      tolvex_host_tick();
    }
  }

  fs::path dir_;
  bool finished_ = false;
  bool succeeded_ = false;
};

// What callgrind counts (see bench/instructions.sh); kept out of line so that it has a name.
__attribute__((noinline)) int measuredRequests(const std::function<bool()>& request, int count) {
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    if (!request()) ++failed;
  }
  return failed;
}

int run(const std::function<bool()>& request, int count) {
  for (int i = 0; i < kWarmUpRequests; ++i) {
    if (!request()) fail("a warm-up request failed");
  }
  const int failed = measuredRequests(request, count);
  if (failed > 0) fail(fmt::format("{} of {} requests failed", failed, count));
  std::printf("%d requests\n", count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view path = argc == 3 ? argv[1] : "";
  const int count = argc == 3 ? std::atoi(argv[2]) : 0;
  if ((path != "game" && path != "service" && path != "raw") || count <= 0) {
    std::fprintf(stderr, "usage: bench_instructions game|service|raw COUNT\n");
    return 2;
  }
  InstantServer server;
  GameHost host(server.baseURL());
  if (path == "game") return run([&] { return host.gameLogin(); }, count);
  if (path == "service") return run([&] { return host.serviceLogin(); }, count);
  // The bytes the SDK sends, as the server received them.
  if (!host.serviceLogin()) fail("the login that gives the raw side its body failed");
  tolvex::bench::RawPoster raw(server.baseURL() + "/v1/login.aspx?", server.lastBody());
  return run([&] { return raw.post(); }, count);
}
