// What linking libtolvex costs a program's start-up: a program that links the
// shared library and does nothing against one that does nothing at all, the
// two started in turn, each run a whole process (fork, exec, the dynamic
// loader, static constructors, exit). The figures are medians.
//
//   bench_startup [RUNS]   (default 300 of each)
//
// Exits non-zero when the linked program takes more than 3 ms of wall time
// over the empty one.

#include <fmt/format.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kMaxExtraMicros = 3000;

struct Run {
  double wallMicros;
  double cpuMicros;
};

double cpuMicros(const rusage& usage) {
  const auto micros = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

Run runOnce(const std::string& program) {
  rusage before{};
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &before);
  const auto start = std::chrono::steady_clock::now();
  std::vector<char*> arguments{const_cast<char*>(program.c_str()), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments.data(), environ) != 0) {
    fmt::print(stderr, "cannot start {}\n", program);
    std::exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  getrusage(RUSAGE_CHILDREN, &after);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fmt::print(stderr, "{} failed\n", program);
    std::exit(1);
  }
  return {std::chrono::duration<double, std::micro>(end - start).count(), cpuMicros(after) - cpuMicros(before)};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  const std::string dir = TOLVEX_STARTUP_PROGRAMS;
  const std::string linked = dir + "/bench_startup_linked";
  const std::string empty = dir + "/bench_startup_empty";
  std::vector<double> linkedWall, linkedCpu, emptyWall, emptyCpu, extraWall;
  runOnce(linked);
  runOnce(empty);
  for (int i = 0; i < runs; ++i) {
    // The side that goes first alternates.
    const bool linkedFirst = i % 2 == 0;
    const Run first = runOnce(linkedFirst ? linked : empty);
    const Run second = runOnce(linkedFirst ? empty : linked);
    const Run& a = linkedFirst ? first : second;
    const Run& b = linkedFirst ? second : first;
    linkedWall.push_back(a.wallMicros);
    linkedCpu.push_back(a.cpuMicros);
    emptyWall.push_back(b.wallMicros);
    emptyCpu.push_back(b.cpuMicros);
    extraWall.push_back(a.wallMicros - b.wallMicros);
  }
  const double extra = median(extraWall);
  fmt::print("start-up, median of {} runs each: linking libtolvex {:.0f} us wall, {:.0f} us CPU; "
             "an empty program {:.0f} us wall, {:.0f} us CPU; {:.0f} us wall more (limit {:.0f})\n",
             runs, median(linkedWall), median(linkedCpu), median(emptyWall), median(emptyCpu), extra, kMaxExtraMicros);
  return extra <= kMaxExtraMicros ? 0 : 1;
}
