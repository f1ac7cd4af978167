// Guest logins per second against tolvex-sandbox with its database on disk,
// against the sandbox's own floor in the same run: the same body posted to a
// path that no route takes (the HTTP stack, the routing and the log, no
// database work).
//
// BM_GuestLogins/threads:N runs N clients at once, each a thread with its own
// kept-alive connection, logging in the mix a game's players make: most
// logins are of devices that signed in before (each client takes its own 50
// in turn, the same facts each time), and one in 20 is of a new device, which
// creates an account, its identity and its device row. BM_NewDeviceLogins
// runs new devices only; BM_Floor posts the same body to the floor. Every
// client makes its returning devices' first logins, and a few requests,
// before the timing starts; each figure is the median of several
// repetitions. One sandbox serves every run, started before the first.
//
// Options besides Google Benchmark's:
//   --db-dir=DIR     where the database goes (default: the working directory;
//                    a tmpfs there would not measure the disk)
//   --sandbox=PATH   the binary to measure (default: the one built with this)
//
// Exits non-zero when a request failed or 16 clients reach fewer logins of the
// mix per second than 0.2 times the floor at 16 clients.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/vfs.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWarmUpLogins = 20;
constexpr int kReturningDevices = 50;  // per client
constexpr int kNewDeviceEvery = 20;    // in the mix
constexpr int kLimitClients = 16;
constexpr double kMinLoginsToFloor = 0.2;
constexpr long kTmpfsMagic = 0x01021994;

struct Settings {
  fs::path dbDir = fs::current_path();
  std::string binary = tolvex::testing::sandboxBinaryPath();
};

int sandboxPort = 0;
std::atomic<long> failedRequests{0};
std::atomic<long> devices{0};

// A fresh device id per login, unique across threads and runs.
std::string newDeviceId() { return fmt::format("bench-{}", devices++); }

std::string loginBody(const std::string& device) {
  return nlohmann::json{{"pGameIdx", "10001"}, {"pIDP", "1"}, {"pDeviceId", device},
                        {"pOS", "linux"},      {"pPushKey", "bench-push-key"}}
      .dump();
}

// One client: its connection and the devices it signs in again.
struct Client {
  httplib::Client http{"127.0.0.1", sandboxPort};
  std::vector<std::string> returning;
  std::size_t sent = 0;
};

bool guestLogin(Client& client, const std::string& device) {
  const auto result = client.http.Post("/v1/login.aspx?", loginBody(device), "");
  return result && result->status == 200 && result->body.find("\"linktoken\"") != std::string::npos;
}

bool mixedLogin(Client& client) {
  const std::size_t n = client.sent++;
  if (n % kNewDeviceEvery == kNewDeviceEvery - 1) return guestLogin(client, newDeviceId());
  return guestLogin(client, client.returning[n % client.returning.size()]);
}

bool newDeviceLogin(Client& client) { return guestLogin(client, newDeviceId()); }

// The same request to a path no route takes: answered 404 by the stack alone.
bool floorRequest(Client& client) {
  const auto result = client.http.Post("/v1/floor.aspx?", loginBody(newDeviceId()), "");
  return result && result->status == 404;
}

void clients(benchmark::State& state, bool (*request)(Client&)) {
  Client client;
  client.http.set_keep_alive(true);
  // As libcurl (the SDK's transport) does; else the body waits for a delayed ACK.
  client.http.set_tcp_nodelay(true);
  for (int i = 0; i < kReturningDevices; ++i) {
    client.returning.push_back(newDeviceId());
    if (!guestLogin(client, client.returning.back())) ++failedRequests;
  }
  for (int i = 0; i < kWarmUpLogins; ++i) {
    if (!request(client)) ++failedRequests;
  }
  for (auto _ : state) {
    if (!request(client)) {
      ++failedRequests;
      state.SkipWithError("a request failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GuestLogins(benchmark::State& state) { clients(state, mixedLogin); }
void BM_NewDeviceLogins(benchmark::State& state) { clients(state, newDeviceLogin); }
void BM_Floor(benchmark::State& state) { clients(state, floorRequest); }

#define TOLVEX_SANDBOX_CLIENTS(benchmark)                                                              \
  BENCHMARK(benchmark)->Threads(1)->Threads(4)->Threads(kLimitClients)->Threads(64)->UseRealTime()    \
      ->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true)
TOLVEX_SANDBOX_CLIENTS(BM_Floor);
TOLVEX_SANDBOX_CLIENTS(BM_GuestLogins);
TOLVEX_SANDBOX_CLIENTS(BM_NewDeviceLogins);

// Keeps the median requests/s of each benchmark and client count for the summary.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto rate = run.counters.find("items_per_second");
      if (run.aggregate_name == "median" && rate != run.counters.end()) {
        const std::string name = run.benchmark_name();
        auto& medians = name.starts_with("BM_Floor")         ? floorMedians
                        : name.starts_with("BM_NewDevice") ? newDeviceMedians
                                                             : loginMedians;
        medians[run.threads] = rate->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<int64_t, double> loginMedians;
  std::map<int64_t, double> newDeviceMedians;
  std::map<int64_t, double> floorMedians;
};

Settings parseSettings(int& argc, char** argv) {
  Settings settings;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--db-dir=")) {
      settings.dbDir = std::string(arg.substr(9));
    } else if (arg.starts_with("--sandbox=")) {
      settings.binary = std::string(arg.substr(10));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = parseSettings(argc, argv);
  benchmark::Initialize(&argc, argv);

  std::string pattern = (settings.dbDir / "tolvex-bench-sandbox-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    fmt::print(stderr, "cannot make a folder in {}\n", settings.dbDir.string());
    return 1;
  }
  const fs::path dir = pattern;
  struct statfs filesystem{};
  const bool onTmpfs = statfs(dir.c_str(), &filesystem) == 0 && filesystem.f_type == kTmpfsMagic;
  fmt::print("database in {}{}\n", dir.string(),
             onTmpfs ? " (tmpfs: this measures memory, not the disk)" : "");

  tolvex::testing::SandboxOptions options;
  options.binary = settings.binary;
  options.databasePath = (dir / "bench.db").string();
  options.recordRequests = false;
  tolvex::testing::SandboxProcess sandbox(options);
  std::string error;
  if (!sandbox.start(&error)) {
    fmt::print(stderr, "{}\n", error);
    return 1;
  }
  sandboxPort = sandbox.port();

  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  sandbox.stop();
  std::error_code ignored;
  fs::remove_all(dir, ignored);

  const auto rateAt = [](const std::map<int64_t, double>& medians, int64_t count) {
    const auto found = medians.find(count);
    return found == medians.end() ? 0.0 : found->second;
  };
  fmt::print("\nrequests per second (median of the repetitions):\n");
  fmt::print("  clients  logins (mix)  new devices     floor  mix/floor\n");
  for (const auto& [count, rate] : reporter.loginMedians) {
    const double floorRate = rateAt(reporter.floorMedians, count);
    fmt::print("  {:>7}  {:>12.0f}  {:>11.0f}  {:>8.0f}  {:>9.3f}\n", count, rate,
               rateAt(reporter.newDeviceMedians, count), floorRate, floorRate > 0 ? rate / floorRate : 0);
  }
  bool ok = failedRequests == 0;
  if (!ok) fmt::print("FAILED: {} requests were not answered as they should be\n", failedRequests.load());
  const auto logins = reporter.loginMedians.find(kLimitClients);
  const auto floor = reporter.floorMedians.find(kLimitClients);
  if (logins != reporter.loginMedians.end() && floor != reporter.floorMedians.end() &&
      logins->second < kMinLoginsToFloor * floor->second) {
    fmt::print("FAILED: {} clients reached {:.0f} logins/s of the mix, under {:.1f} times the floor's {:.0f}/s\n",
               kLimitClients,
               logins->second, kMinLoginsToFloor, floor->second);
    ok = false;
  }
  return ok ? 0 : 1;
}
