// The SDK log's cost per line on an empty and on a full buffer, and the cost
// of initSDK, on the headless host with a virtual clock.
//
// The run ends with the full/empty ratio of pushLog; it exits non-zero when
// that ratio is above 2 (dropping the oldest line must not copy the text).

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "runtime/TolvexRuntime.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/headless/headless_host.h"
#include "util/TolvexLog.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kEmptyBuffer = "BM_PushLog/empty_buffer";
constexpr const char* kFullBuffer = "BM_PushLog/full_buffer";
constexpr double kMaxFullToEmptyRatio = 2.0;

// A headless host in a temporary folder, installed for the benchmark's run.
class BenchHost {
 public:
  explicit BenchHost(bool withResources) {
    std::string pattern = (fs::temp_directory_path() / "tolvex-bench-log-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    const fs::path resources = dir_ / "resources";
    fs::create_directories(resources / "res.bundle");
    std::ofstream(resources / "res.bundle" / "version") << "42\n";

    tolvex::headless::HeadlessHost::Options options;
    options.dataDir = dir_ / "data";
    options.resourcesDir = resources;
    options.virtualClock = true;
    host_ = std::make_shared<tolvex::headless::HeadlessHost>(std::move(options));
    TolvexSettings settings;
    settings.dataDir = (dir_ / "data").string();
    if (withResources) settings.resourcesDir = resources.string();
    tolvex::installRuntime(host_, settings);
    TolvexSDK::sharedManager().resetForTesting();
    TolvexLog::sharedManager().resetForTesting();
  }

  ~BenchHost() {
    tolvex::installRuntime(nullptr, TolvexSettings());
    host_.reset();
    std::error_code error;
    fs::remove_all(dir_, error);
  }

  BenchHost(const BenchHost&) = delete;
  BenchHost& operator=(const BenchHost&) = delete;

  tolvex::headless::HeadlessHost& host() { return *host_; }

 private:
  fs::path dir_;
  std::shared_ptr<tolvex::headless::HeadlessHost> host_;
};

void fillBuffer(std::size_t lines) {
  for (std::size_t i = 0; i < lines; ++i) TolvexLog::pushLog("[bench] filler line : %d", static_cast<std::int64_t>(i));
}

// A typical SDK line: a bracketed operation name, a text and a number.
void pushOne(std::int64_t i) { TolvexLog::pushLog("[verifyItem] url : %@ code : %d", "http://127.0.0.1:8640/x", i); }

void BM_PushLogEmpty(benchmark::State& state) {
  BenchHost env(true);
  TolvexLog& log = TolvexLog::sharedManager();
  // The buffer is emptied, off the clock, long before it fills.
  constexpr std::int64_t kRefillEvery = 1000;
  std::int64_t i = 0;
  for (auto _ : state) {
    pushOne(i);
    if (++i % kRefillEvery == 0) {
      state.PauseTiming();
      log.resetForTesting();
      state.ResumeTiming();
    }
  }
  state.counters["lines_held_max"] = static_cast<double>(kRefillEvery);
}

void BM_PushLogFull(benchmark::State& state) {
  BenchHost env(true);
  TolvexLog& log = TolvexLog::sharedManager();
  fillBuffer(TolvexLog::kMaxLines);
  std::int64_t i = 0;
  for (auto _ : state) pushOne(i++);
  if (log.logs().size() != TolvexLog::kMaxLines) state.SkipWithError("the buffer is not full");
  state.counters["lines_held"] = static_cast<double>(log.logs().size());
}

// initSDK writes the version banner and reads the cached platform type; with
// resources it also reads the version file.
void BM_InitSDK(benchmark::State& state) {
  const bool withVersionFile = state.range(0) != 0;
  BenchHost env(withVersionFile);
  const tolvex::ScreenRef root = env.host().rootScreen();
  for (auto _ : state) TolvexSDK::initSDK("bench-game-key", tolvex::kServiceModeAlpha, root, nullptr);
  if (TolvexSDK::sharedManager().versionNumber() != (withVersionFile ? 42 : 0)) {
    state.SkipWithError("unexpected build number");
  }
}

BENCHMARK(BM_PushLogEmpty)->Name(kEmptyBuffer);
BENCHMARK(BM_PushLogFull)->Name(kFullBuffer);
BENCHMARK(BM_InitSDK)->ArgName("version_file")->Arg(0)->Arg(1);

// The console report, then the full/empty ratio of pushLog.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // The best repetition; the median when only aggregates are reported.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const double nanos = run.GetAdjustedCPUTime();
      auto [entry, inserted] = cpuNanos_.try_emplace(run.run_name.str(), nanos);
      if (!inserted && nanos < entry->second) entry->second = nanos;
    }
  }

  // Answers whether the ratio is within its limit (true when it was not measured).
  [[nodiscard]] bool reportRatio() const {
    const auto empty = cpuNanos_.find(kEmptyBuffer);
    const auto full = cpuNanos_.find(kFullBuffer);
    if (empty == cpuNanos_.end() || full == cpuNanos_.end() || empty->second <= 0) return true;
    const double ratio = full->second / empty->second;
    std::printf("%s", fmt::format("pushLog: empty buffer {:.1f} ns, full buffer {:.1f} ns, full/empty ratio {:.2f} "
                                  "(limit {:.1f})\n",
                                  empty->second, full->second, ratio, kMaxFullToEmptyRatio)
                          .c_str());
    return ratio <= kMaxFullToEmptyRatio;
  }

 private:
  std::map<std::string, double> cpuNanos_;  // per benchmark, in the runs' time unit (ns)
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.reportRatio() ? 0 : 1;
}
