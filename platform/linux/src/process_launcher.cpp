/*
 * Starts child processes with posix_spawnp and reports their exit codes on a run loop. launch
 * stores the handler under the child's pid, then a detached thread blocks in waitpid and posts
 * deliverExit, which takes the handler out of the map and calls it. The thread and the posted task
 * hold LauncherState by shared_ptr, so they may outlive the launcher. Its destructor clears the
 * loop and the handlers, after which a child is still reaped but nobody is told.
 */
#include "tolvex/linux/process_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

namespace tolvex::linux_host {

struct LauncherState {
  std::mutex mutex;
  platform::RunLoop* loop = nullptr;  // none once the launcher is gone
  std::map<pid_t, ProcessLauncher::ExitHandler> handlers;
};

namespace {

int waitForExit(pid_t pid) {
  int status = 0;
  pid_t waited = 0;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    return -1;
  }
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  // A child killed by a signal gets the shell's code: SIGKILL, signal 9, gives 137.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

void deliverExit(const std::shared_ptr<LauncherState>& state, pid_t pid, int exitCode) {
  ProcessLauncher::ExitHandler handler;
  {
    const std::lock_guard lock(state->mutex);
    const auto found = state->handlers.find(pid);
    // The launcher was destroyed after this task was posted and took the handlers with it.
    if (found == state->handlers.end()) {
      return;
    }
    handler = std::move(found->second);
    state->handlers.erase(found);
  }
  // Called with the mutex released, because a handler may call launch, which locks it again.
  handler(exitCode);
}

// Owns the spawn attributes and file actions for one posix_spawnp call.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    // The child reads end of file at once instead of sharing our standard input.
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_init(&attributes_);
    // An ignored SIGPIPE or a blocked signal would otherwise reach the child.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    posix_spawnattr_setsigmask(&attributes_, &unblocked);
    // Without these flags the signal set and the mask above would be ignored.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
};

}  // namespace

ProcessLauncher::ProcessLauncher(platform::RunLoop& loop) : state_(std::make_shared<LauncherState>()) {
  state_->loop = &loop;
}

ProcessLauncher::~ProcessLauncher() {
  // Declared before the lock, so the handlers are destroyed after the mutex is released.
  std::map<pid_t, ExitHandler> dropped;
  const std::lock_guard lock(state_->mutex);
  state_->loop = nullptr;
  dropped.swap(state_->handlers);
}

bool ProcessLauncher::launch(const std::vector<std::string>& argv, ExitHandler onExit) {
  if (argv.empty() || argv.front().empty()) {
    return false;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);

  const SpawnSetup setup;
  pid_t pid = 0;
  // glibc reports a program that cannot be executed here, not as exit 127.
  if (posix_spawnp(&pid, args.front(), setup.actions(), setup.attributes(), args.data(), environ) != 0) {
    return false;
  }
  {
    // Registered before the thread starts, so the exit cannot be delivered before its handler is
    // in the map.
    const std::lock_guard lock(state_->mutex);
    state_->handlers.emplace(pid, std::move(onExit));
  }
  std::thread([state = state_, pid] {
    const int exitCode = waitForExit(pid);
    // Held across the post, so the destructor cannot clear the loop and return while it is in use
    // here.
    const std::lock_guard reaperLock(state->mutex);
    if (state->loop != nullptr) {
      state->loop->post([state, pid, exitCode] { deliverExit(state, pid, exitCode); });
    }
  }).detach();
  return true;
}

}  // namespace tolvex::linux_host
