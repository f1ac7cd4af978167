// Guest logins per second against tolvex-sandbox with its database on disk.
//
// BM_GuestLogins/threads:N runs N clients at once, each a thread with its own
// kept-alive connection, each login a new device (so each creates an account,
// its identity, its device row and a token). Every client logs in a few times
// before the timing starts; the figure is the median of several repetitions.
// One sandbox serves every run, started before the first.
//
// Options besides Google Benchmark's:
//   --db-dir=DIR     where the database goes (default: the working directory;
//                    a tmpfs there would not measure the disk)
//   --sandbox=PATH   the binary to measure (default: the one built with this)
//
// Exits non-zero when a login failed or 16 clients reach fewer than 3,000 logins/s.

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
constexpr int kLimitClients = 16;
constexpr double kMinLoginsPerSecond = 3000;
constexpr long kTmpfsMagic = 0x01021994;

struct Settings {
  fs::path dbDir = fs::current_path();
  std::string binary = tolvex::testing::sandboxBinaryPath();
};

int sandboxPort = 0;
std::atomic<long> failedLogins{0};
std::atomic<long> devices{0};

// A fresh device id per login, unique across threads and runs.
std::string newDeviceId() { return fmt::format("bench-{}", devices++); }

bool guestLogin(httplib::Client& client, const std::string& device) {
  const nlohmann::json body = {{"pGameIdx", "10001"}, {"pIDP", "1"}, {"pDeviceId", device},
                               {"pOS", "linux"},      {"pPushKey", "bench-push-key"}};
  const auto result = client.Post("/v1/login.aspx?", body.dump(), "");
  return result && result->status == 200 &&
         result->body.find("\"linktoken\"") != std::string::npos;
}

void BM_GuestLogins(benchmark::State& state) {
  httplib::Client client("127.0.0.1", sandboxPort);
  client.set_keep_alive(true);
  // As libcurl (the SDK's transport) does; else the body waits for a delayed ACK.
  client.set_tcp_nodelay(true);
  for (int i = 0; i < kWarmUpLogins; ++i) {
    if (!guestLogin(client, newDeviceId())) ++failedLogins;
  }
  for (auto _ : state) {
    if (!guestLogin(client, newDeviceId())) {
      ++failedLogins;
      state.SkipWithError("a login failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GuestLogins)
    ->Threads(1)
    ->Threads(4)
    ->Threads(kLimitClients)
    ->Threads(64)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Keeps the median logins/s of each client count for the summary.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto rate = run.counters.find("items_per_second");
      if (run.aggregate_name == "median" && rate != run.counters.end()) {
        medians[run.threads] = rate->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<int64_t, double> medians;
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

  fmt::print("\nguest logins per second (median of the repetitions):\n");
  for (const auto& [clients, rate] : reporter.medians) {
    fmt::print("  {:>3} clients  {:>8.0f}\n", clients, rate);
  }
  bool ok = failedLogins == 0;
  if (!ok) fmt::print("FAILED: {} logins were not answered\n", failedLogins.load());
  if (const auto limited = reporter.medians.find(kLimitClients); limited != reporter.medians.end() &&
                                                                 limited->second < kMinLoginsPerSecond) {
    fmt::print("FAILED: {} clients reached {:.0f} logins/s, under {:.0f}\n", kLimitClients,
               limited->second, kMinLoginsPerSecond);
    ok = false;
  }
  return ok ? 0 : 1;
}
