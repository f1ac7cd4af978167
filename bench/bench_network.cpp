// The HTTP layer's cost and its waiting behaviour.
//
// Round trips, each against a baseline of raw libcurl multi requests of the
// same body to the same server (one multi and one easy handle, reused, the
// connection opened before any timing), measured in the same run:
//   BM_LoginLocal        a login through the SDK (TolvexPlatformAPI::login:
//                        parameters, log lines, masking, transport, answer
//                        handling) to a local server that answers at once in
//                        one write with TCP_NODELAY: the SDK's own cost shows;
//   BM_NetworkLocal      the same body through TolvexNetwork alone, to that server;
//   BM_LoginRoundTrip    the login to tolvex-sandbox;
//   BM_NetworkRoundTrip  the body through TolvexNetwork alone, to the sandbox.
// Each sample is a block of back-to-back requests through the SDK and a block
// of raw ones, the side that goes first alternating between samples (single
// interleaved requests would let whichever goes first wait out a delayed ACK on
// a server that leaves Nagle's algorithm on). The figures are medians over the
// samples: each side's time per request, and the SDK/raw ratio of each sample.
// Beside the wall times, each side's process CPU time per request: on a shared
// machine, wake-up latency moves the wall times far more than the CPU times.
//
// BM_OverlappingRequests: 500 requests at once to a server (a child process)
// that holds every answer for a second; all must complete on the main thread,
// and the process's CPU time per wall second is measured while they wait.
//
// The run ends with a summary and exits non-zero when a login through the SDK
// takes more than 1.15 times the raw request to the local server or 1.3 times
// to the sandbox, when a completion ran off the main thread or went missing,
// or when waiting used more than 2% of a CPU.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/TolvexPlatformAPI.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/TolvexSDK.h"
#include "net/TolvexNetwork.h"
#include "raw_poster.h"
#include "sandbox_process.h"
#include "tolvex/headless/headless_host.h"
#include "util/TolvexLog.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A login through the SDK against a raw libcurl multi request of the same
// body, both to a server that answers at once: there the SDK's own cost shows.
constexpr double kMaxLoginToRawLocal = 1.15;
// The same to the sandbox, whose own work is part of both sides.
constexpr double kMaxLoginToRawSandbox = 1.3;
constexpr double kMaxWaitingCpuPerWallSecond = 0.02;
// Requests per side and sample, and samples per round-trip benchmark: enough
// that the median ratio moves by a few thousandths from run to run.
constexpr int kRoundTripBlock = 64;
constexpr int kRoundTripSamples = 21;
constexpr int kOverlappingRequests = 500;
constexpr int kHoldMs = 1000;

// Medians over the samples of a round-trip benchmark.
struct RoundTrip {
  double sdkMicros;
  double rawMicros;
  double ratio;
  double lowestRatio;
  double highestRatio;
  std::size_t samples;
  std::optional<double> limit;
  // The process's CPU time per request (the servers are other processes).
  double sdkCpuMicros;
  double rawCpuMicros;
  double cpuRatio;
};

struct Summary {
  std::map<std::string, RoundTrip> roundTrips;
  std::optional<double> waitingCpuPerWall;
  std::optional<double> wholeCpuPerWall;
  bool completionsOnMainThread = true;
} summary;

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A headless host on the real clock in a temporary folder, installed for one benchmark.
class BenchHost {
 public:
  // The real mode logs nothing; the alpha mode writes and masks every line.
  explicit BenchHost(const std::string& baseURL, std::int32_t mode = tolvex::kServiceModeAlpha) {
    std::string pattern = (fs::temp_directory_path() / "tolvex-bench-net-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    tolvex::headless::HeadlessHost::Options options;
    options.dataDir = dir_;
    options.virtualClock = false;
    host_ = std::make_shared<tolvex::headless::HeadlessHost>(options);
    TolvexSettings settings;
    settings.alphaBaseURL = baseURL;
    settings.serviceBaseURL = baseURL;
    settings.dataDir = dir_.string();
    tolvex::installRuntime(host_, settings);
    TolvexSDK::sharedManager().resetForTesting();
    TolvexLog::sharedManager().resetForTesting();
    TolvexSDK::initSDK("10001", mode, host_->rootScreen(), nullptr);
    TolvexSDK::getUser()->setProvider("1");
    TolvexSDK::getUser()->setPushToken("0a1b2c3d4e5f60718293a4b5c6d7e8f9");
  }

  ~BenchHost() {
    tolvex::installRuntime(nullptr, TolvexSettings());
    host_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  BenchHost(const BenchHost&) = delete;
  BenchHost& operator=(const BenchHost&) = delete;

  tolvex::linux_host::PollRunLoop& loop() { return host_->loop(); }

  bool login() {
    bool done = false;
    bool succeeded = false;
    TolvexPlatformAPI::login([&](bool ok) {
      done = true;
      succeeded = ok;
    });
    return loop().runUntil([&] { return done; }, 15) && succeeded;
  }

  bool post(const std::string& url, const TolvexNetwork::Bytes& body) {
    bool answered = false;
    bool decoded = false;
    TolvexNetwork::sendAsyncRequest(url, "POST", TolvexNetwork::HeaderMap{}, body,
                                    [&](const TolvexHTTPResponse*, const TolvexNetwork::Bytes*,
                                        const tolvex::JSON* json, const std::string*) {
                                      answered = true;
                                      decoded = json != nullptr;
                                    });
    return loop().runUntil([&] { return answered; }, 15) && decoded;
  }

 private:
  fs::path dir_;
  std::shared_ptr<tolvex::headless::HeadlessHost> host_;
};

// The baseline, its connection opened by a first post outside any timing.
class WarmRawPoster : public tolvex::bench::RawPoster {
 public:
  WarmRawPoster(const std::string& url, const std::string& body) : RawPoster(url, body), warm_(post()) {}
  [[nodiscard]] bool warm() const { return warm_; }

 private:
  bool warm_;
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Each iteration is one sample: a block of requests through the SDK and a
// block of raw ones, the side that goes first alternating from sample to
// sample. The figures are medians over the samples: per-request times of each
// side, and the SDK/raw ratio of each sample.
void measureRoundTrips(benchmark::State& state, const std::string& name, std::optional<double> limit,
                       const std::function<bool()>& sendThroughSdk, WarmRawPoster& raw,
                       const std::function<void()>& offTheClock) {
  if (!raw.warm() || !sendThroughSdk()) {
    state.SkipWithError("the first request failed");
    return;
  }
  struct Block {
    double wall;
    double cpu;
  };
  const auto block = [](const std::function<bool()>& send) -> std::optional<Block> {
    const auto start = Clock::now();
    const double cpuStart = processCpuSeconds();
    for (int i = 0; i < kRoundTripBlock; ++i) {
      if (!send()) return std::nullopt;
    }
    return Block{seconds(Clock::now() - start) / kRoundTripBlock, (processCpuSeconds() - cpuStart) / kRoundTripBlock};
  };
  const std::function<bool()> rawPost = [&raw] { return raw.post(); };
  std::vector<double> sdkTimes, rawTimes, ratios, sdkCpu, rawCpu, cpuRatios;
  bool sdkFirst = true;
  for (auto _ : state) {
    std::optional<Block> sdk, rawBlock;
    if (sdkFirst) {
      sdk = block(sendThroughSdk);
      rawBlock = block(rawPost);
    } else {
      rawBlock = block(rawPost);
      sdk = block(sendThroughSdk);
    }
    sdkFirst = !sdkFirst;
    if (!sdk || !rawBlock) {
      state.SkipWithError("a request failed");
      return;
    }
    state.SetIterationTime(sdk->wall);
    sdkTimes.push_back(sdk->wall);
    rawTimes.push_back(rawBlock->wall);
    ratios.push_back(sdk->wall / rawBlock->wall);
    sdkCpu.push_back(sdk->cpu);
    rawCpu.push_back(rawBlock->cpu);
    if (rawBlock->cpu > 0) cpuRatios.push_back(sdk->cpu / rawBlock->cpu);
    if (offTheClock) {
      state.PauseTiming();
      offTheClock();
      state.ResumeTiming();
    }
  }
  if (ratios.empty()) return;
  const RoundTrip trip{median(sdkTimes) * 1e6,
                       median(rawTimes) * 1e6,
                       median(ratios),
                       *std::min_element(ratios.begin(), ratios.end()),
                       *std::max_element(ratios.begin(), ratios.end()),
                       ratios.size(),
                       limit,
                       median(sdkCpu) * 1e6,
                       median(rawCpu) * 1e6,
                       median(cpuRatios)};
  state.counters["sdk_us"] = trip.sdkMicros;
  state.counters["raw_curl_us"] = trip.rawMicros;
  state.counters["sdk_to_raw"] = trip.ratio;
  summary.roundTrips[name] = trip;
}

// Runs the sandbox and answers the login body the SDK sends, as the sandbox received it.
struct SandboxLogin {
  tolvex::testing::SandboxProcess sandbox;
  std::string error;
  std::string body;
  std::string url;

  bool start(BenchHost*& env, std::unique_ptr<BenchHost>& owner) {
    if (!sandbox.start(&error)) return false;
    owner = std::make_unique<BenchHost>(sandbox.baseURL());
    env = owner.get();
    if (!env->login()) {
      error = "the first login failed";
      return false;
    }
    body = sandbox.receivedRequests().back()["body"].dump(2);
    url = sandbox.baseURL() + "/v1/login.aspx?";
    return true;
  }
};

void sandboxRoundTrip(benchmark::State& state, bool fullLogin) {
  SandboxLogin setup;
  std::unique_ptr<BenchHost> owner;
  BenchHost* env = nullptr;
  if (!setup.start(env, owner)) {
    state.SkipWithError(setup.error.c_str());
    return;
  }
  WarmRawPoster raw(setup.url, setup.body);
  const TolvexNetwork::Bytes bytes(setup.body.begin(), setup.body.end());
  const auto throughSdk = fullLogin ? std::function<bool()>([&] { return env->login(); })
                                    : std::function<bool()>([&] { return env->post(setup.url, bytes); });
  measureRoundTrips(state, fullLogin ? "login through the SDK, to the sandbox" : "TolvexNetwork, to the sandbox",
                    fullLogin ? std::optional(kMaxLoginToRawSandbox) : std::nullopt, throughSdk, raw,
                    [&] { setup.sandbox.clearReceivedRequests(); });
}

void BM_LoginRoundTrip(benchmark::State& state) { sandboxRoundTrip(state, true); }
void BM_NetworkRoundTrip(benchmark::State& state) { sandboxRoundTrip(state, false); }

// A server in a child process: a thread per connection, each answering every
// request on its connection with {"code":200} in one write after holdMs, with
// TCP_NODELAY. Being another process, its CPU time is not the benchmark's.
class ChildServer {
 public:
  explicit ChildServer(int holdMs) {
    int ports[2];
    if (::pipe(ports) != 0) std::abort();
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ports[0]);
      serve(ports[1], holdMs);
    }
    ::close(ports[1]);
    if (::read(ports[0], &port_, sizeof(port_)) != sizeof(port_)) port_ = 0;
    ::close(ports[0]);
  }

  ~ChildServer() {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }

  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;

  [[nodiscard]] std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  [[nodiscard]] bool running() const { return port_ > 0; }

 private:
  [[noreturn]] static void serve(int portPipe, int holdMs) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::listen(listener, 4096) != 0) {
      ::_exit(1);
    }
    const int port = ntohs(address.sin_port);
    if (::write(portPipe, &port, sizeof(port)) != sizeof(port)) ::_exit(1);
    ::close(portPipe);
    for (;;) {
      const int client = ::accept(listener, nullptr, nullptr);
      if (client < 0) continue;
      const int on = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
      std::thread(answerConnection, client, holdMs).detach();
    }
  }

  // Answers each request (a header and its Content-Length body) until the client closes.
  static void answerConnection(int client, int holdMs) {
    static const std::string kAnswer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 12\r\n\r\n{\"code\":200}";
    std::string pending;
    char buffer[8192];
    for (;;) {
      const std::size_t headerEnd = pending.find("\r\n\r\n");
      std::size_t bodyLength = 0;
      if (headerEnd != std::string::npos) {
        const auto field = pending.find("Content-Length: ");
        if (field != std::string::npos && field < headerEnd) {
          bodyLength = std::strtoul(pending.c_str() + field + 16, nullptr, 10);
        }
      }
      if (headerEnd != std::string::npos && pending.size() >= headerEnd + 4 + bodyLength) {
        pending.erase(0, headerEnd + 4 + bodyLength);
        if (holdMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        if (::write(client, kAnswer.data(), kAnswer.size()) < 0) break;
        continue;
      }
      const ssize_t got = ::read(client, buffer, sizeof(buffer));
      if (got <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(client);
  }

  pid_t child_ = -1;
  int port_ = 0;
};

// A login body as the SDK builds it: the same members and layout.
std::string loginBody() {
  return tolvex::JSON{{"pGameIdx", "10001"},   {"pOS", "1"},         {"pMarket", "1"},
                      {"pTolvex_Ver", "0.8.6"}, {"pDeviceId", "4F42EB04-9C72-4C03-B02A-57C0FA28E137"},
                      {"pIDP", "1"},           {"pOS_Ver", "12"},    {"pLanguage", "en-us"},
                      {"pCountry", "us"},      {"pCarrier", "wifi"}, {"pPushKey", "0a1b2c3d4e5f60718293a4b5c6d7e8f9"},
                      {"pDeviceType", "x86_64"}, {"pGMT", "0"},      {"pGame_Ver", "1.0.0"},
                      {"pIsNightPush", "0"}}
      .dump(2);
}

void localRoundTrip(benchmark::State& state, bool fullLogin, std::int32_t mode = tolvex::kServiceModeAlpha) {
  ChildServer server(0);
  if (!server.running()) {
    state.SkipWithError("the local server did not start");
    return;
  }
  BenchHost env(server.baseURL(), mode);
  const std::string body = loginBody();
  const std::string url = server.baseURL() + "/v1/login.aspx?";
  const TolvexNetwork::Bytes bytes(body.begin(), body.end());
  WarmRawPoster raw(url, body);
  const auto throughSdk = fullLogin ? std::function<bool()>([&] { return env.login(); })
                                    : std::function<bool()>([&] { return env.post(url, bytes); });
  const bool quiet = mode == tolvex::kServiceModeReal;
  const std::string name = std::string(fullLogin ? "login through the SDK" : "TolvexNetwork") + ", to a local server" +
                           (quiet ? ", log off (real mode)" : "");
  measureRoundTrips(state, name, fullLogin && quiet ? std::optional(kMaxLoginToRawLocal) : std::nullopt, throughSdk,
                    raw, nullptr);
}

void BM_LoginLocal(benchmark::State& state) { localRoundTrip(state, true); }
void BM_LoginLocalLogOff(benchmark::State& state) { localRoundTrip(state, true, tolvex::kServiceModeReal); }
void BM_NetworkLocal(benchmark::State& state) { localRoundTrip(state, false); }

void BM_OverlappingRequests(benchmark::State& state) {
  ChildServer server(kHoldMs);
  if (!server.running()) {
    state.SkipWithError("the holding server did not start");
    return;
  }
  BenchHost env(server.baseURL());
  const std::thread::id mainThread = std::this_thread::get_id();
  const std::string body = R"({"pGameIdx": "10001"})";
  const TolvexNetwork::Bytes bytes(body.begin(), body.end());

  double waitingCpu = 0;
  double waitingWall = 0;
  double wholeCpu = 0;
  double wholeWall = 0;
  for (auto _ : state) {
    int completed = 0;
    int onMainThread = 0;
    int decoded = 0;
    const double cpuStart = processCpuSeconds();
    const auto start = Clock::now();
    for (int i = 0; i < kOverlappingRequests; ++i) {
      TolvexNetwork::sendAsyncRequest(server.baseURL() + "/hold?n=" + std::to_string(i), "POST", bytes,
                                      [&](const TolvexHTTPResponse*, const TolvexNetwork::Bytes*,
                                          const tolvex::JSON* json, const std::string*) {
                                        ++completed;
                                        if (std::this_thread::get_id() == mainThread) ++onMainThread;
                                        if (json) ++decoded;
                                      });
    }
    // Let every connection be made and every request be sent, then measure
    // the stretch in which all of them wait for their answers.
    env.loop().runFor(0.3);
    const double waitCpuStart = processCpuSeconds();
    const auto waitStart = Clock::now();
    env.loop().runFor(0.5);
    const double waitCpuEnd = processCpuSeconds();
    const auto waitEnd = Clock::now();
    const bool allDone = env.loop().runUntil([&] { return completed == kOverlappingRequests; }, 30);
    const auto end = Clock::now();
    const double cpuEnd = processCpuSeconds();
    if (!allDone || decoded != kOverlappingRequests) {
      state.SkipWithError(fmt::format("{} of {} completed, {} decoded", completed, kOverlappingRequests, decoded).c_str());
      return;
    }
    if (onMainThread != kOverlappingRequests) summary.completionsOnMainThread = false;
    state.SetIterationTime(seconds(end - start));
    waitingCpu += waitCpuEnd - waitCpuStart;
    waitingWall += seconds(waitEnd - waitStart);
    wholeCpu += cpuEnd - cpuStart;
    wholeWall += seconds(end - start);
  }
  if (waitingWall <= 0 || wholeWall <= 0) return;
  state.counters["requests"] = kOverlappingRequests;
  state.counters["waiting_cpu_per_wall_s"] = waitingCpu / waitingWall;
  state.counters["whole_cpu_per_wall_s"] = wholeCpu / wholeWall;
  summary.waitingCpuPerWall = waitingCpu / waitingWall;
  summary.wholeCpuPerWall = wholeCpu / wholeWall;
}

// Each iteration is one sample: a block of SDK requests and a block of baseline requests.
BENCHMARK(BM_LoginLocalLogOff)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kRoundTripSamples);
BENCHMARK(BM_LoginLocal)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kRoundTripSamples);
BENCHMARK(BM_NetworkLocal)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kRoundTripSamples);
BENCHMARK(BM_LoginRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kRoundTripSamples);
BENCHMARK(BM_NetworkRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kRoundTripSamples);
BENCHMARK(BM_OverlappingRequests)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints the summary; answers whether every measured figure is within its limit.
bool reportSummary() {
  bool ok = summary.completionsOnMainThread;
  for (const auto& [name, trip] : summary.roundTrips) {
    const std::string limit = trip.limit ? fmt::format("limit {:.2f}", *trip.limit) : "no limit";
    std::printf("%s", fmt::format("{}: SDK {:.1f} us, raw libcurl multi {:.1f} us, SDK/raw {:.3f} "
                                  "(median of {} samples of {} each, {:.3f}..{:.3f}; {})\n",
                                  name, trip.sdkMicros, trip.rawMicros, trip.ratio, trip.samples, kRoundTripBlock,
                                  trip.lowestRatio, trip.highestRatio, limit)
                          .c_str());
    std::printf("%s", fmt::format("  CPU per request: SDK {:.1f} us, raw {:.1f} us, SDK/raw {:.3f} (medians)\n",
                                  trip.sdkCpuMicros, trip.rawCpuMicros, trip.cpuRatio)
                          .c_str());
    ok = ok && (!trip.limit || trip.ratio <= *trip.limit);
  }
  if (summary.waitingCpuPerWall) {
    std::printf("%s", fmt::format("{} overlapping requests held {} ms: {:.4f} CPU-s per wall-s while waiting "
                                  "(limit {:.2f}), {:.4f} over the whole batch; completions on the main thread: {}\n",
                                  kOverlappingRequests, kHoldMs, *summary.waitingCpuPerWall, kMaxWaitingCpuPerWallSecond,
                                  *summary.wholeCpuPerWall, summary.completionsOnMainThread ? "all" : "NOT all")
                          .c_str());
    ok = ok && *summary.waitingCpuPerWall <= kMaxWaitingCpuPerWallSecond;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return reportSummary() ? 0 : 1;
}
