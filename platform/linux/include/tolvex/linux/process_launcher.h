#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tolvex/platform/run_loop.h"

namespace tolvex::linux_host {

struct LauncherState;

// Starts programs with posix_spawnp and an argument vector (never a shell)
// and reports their exit on the loop's thread. Each child is reaped by a
// detached thread that only waits for it and posts its exit code, so no
// zombie is left and no SIGCHLD handler is needed; the handlers themselves
// are kept, run and destroyed on the loop's side.
class ProcessLauncher {
 public:
  // The child's exit status; 128 + the signal number when a signal ended it;
  // -1 when it could not be waited for.
  using ExitHandler = std::function<void(int exitCode)>;

  explicit ProcessLauncher(platform::RunLoop& loop);
  // Children still running are reaped all the same, their exits not reported.
  ~ProcessLauncher();
  ProcessLauncher(const ProcessLauncher&) = delete;
  ProcessLauncher& operator=(const ProcessLauncher&) = delete;

  // Runs argv[0], looked up on PATH, with stdin from /dev/null and default
  // SIGPIPE handling. False when it could not be started.
  bool launch(const std::vector<std::string>& argv, ExitHandler onExit);

 private:
  std::shared_ptr<LauncherState> state_;
};

}  // namespace tolvex::linux_host
