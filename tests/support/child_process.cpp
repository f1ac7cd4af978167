/*
 * Starts child processes with posix_spawn, collects their output through pipes and reaps them
 * under deadlines. runProcess reads both streams to their end and then waits for the exit code,
 * while PipedProcess keeps the child running and hands out its stdout line by line. Both build on
 * ChildProcess, which owns the pid, and UniqueFd, which owns a descriptor; each marks "nothing
 * owned" with -1, so moving leaves the source empty. Timeouts become one steady-clock deadline
 * that is shared by the successive waits of a call.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace tolvex::testing {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void throwErrno(int error, const char* what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Stops at 0 once the deadline has passed, because poll takes a negative timeout as "wait
// forever".
int remainingMs(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The inherited environment with the changes applied, as "NAME=value" entries.
std::vector<std::string> changedEnvironment(const EnvironmentChanges& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // A changed name is dropped here whatever its new value, so the loop below adds it at most
    // once, and a change without a value unsets the variable. With A=1 inherited and A changed to
    // 2, only A=2 is left.
    if (changes.count(text.substr(0, text.find('='))) == 0) entries.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

// The pointers refer into the given strings, which must stay alive and unmodified while they are
// used. The closing null ends the list for posix_spawn.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

// A child ended by a signal has no exit code and gives nullopt.
std::optional<int> exitCodeOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  return std::nullopt;
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this check, moving an object onto itself would close its own descriptor.
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() { reset(); }

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Pipe makePipe(int flags) {
  int fds[2];
  // O_CLOEXEC keeps the pipe ends from leaking into spawned children, where a stray write end
  // would hold back end of file. The dup2 in spawn makes a copy without the flag, so the child
  // still gets its stream.
  if (::pipe2(fds, O_CLOEXEC | flags) != 0) throwErrno(errno, "pipe2");
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // A child still owned here would be lost when pid_ is overwritten, so it is stopped and reaped
    // first.
    if (running()) terminate(std::chrono::milliseconds(0));
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (running()) terminate(std::chrono::milliseconds(0));
}

ChildProcess ChildProcess::spawn(const std::vector<std::string>& argv, int stdoutFd, int stderrFd,
                                 const EnvironmentChanges& environment) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = changedEnvironment(environment);
  const std::vector<char*> argPointers = pointersTo(args);
  const std::vector<char*> envPointers = pointersTo(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const auto redirect = [&actions](int fd, int target) {
    // Three cases: the inherit marker leaves the stream alone, a real descriptor is duplicated
    // onto the target, and any other negative value sends the output to /dev/null.
    if (fd == kInheritStream) return;
    if (fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, fd, target);
    } else {
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
    }
  };
  redirect(stdoutFd, STDOUT_FILENO);
  redirect(stderrFd, STDERR_FILENO);

  // The child must not inherit a blocked SIGTERM from a test's thread.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  const int error =
      posix_spawnp(&pid, argPointers[0], &actions, &attributes, argPointers.data(), envPointers.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number instead of setting errno, so that value is what gets
  // thrown.
  if (error != 0) throwErrno(error, ("posix_spawn " + argv.front()).c_str());
  return ChildProcess(pid);
}

// Polls every 5 ms without blocking. The child is looked at before the clock, so a zero timeout
// still notices one that has already exited. After reaping, pid_ is cleared because the system may
// reuse the number.
std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR)) {
      pid_ = -1;
      return status;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int ChildProcess::terminate(std::chrono::milliseconds grace) {
  ::kill(pid_, SIGTERM);
  if (auto status = waitFor(grace)) return *status;
  ::kill(pid_, SIGKILL);
  int status = 0;
  // SIGKILL cannot be ignored, so this wait has no deadline; it only restarts when a signal
  // interrupts it.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

// Reads one byte at a time so that nothing beyond the newline is taken from the descriptor and the
// next call starts at the following line. Returns false on timeout, error or end of file, even if
// part of a line was read.
bool readLine(int fd, std::string& line, Clock::time_point deadline) {
  line.clear();
  for (;;) {
    pollfd poller{fd, POLLIN, 0};
    const int ready = ::poll(&poller, 1, remainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char c = 0;
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (c == '\n') return true;
    line.push_back(c);
  }
}

PipedProcess::PipedProcess(const std::vector<std::string>& argv, const EnvironmentChanges& environment) {
  // The write end closes when the constructor returns, so a later read sees end of file once no
  // process holds it open.
  Pipe out = makePipe();
  child_ = ChildProcess::spawn(argv, out.writeEnd.get(), kInheritStream, environment);
  stdout_ = std::move(out.readEnd);
}

PipedProcess::~PipedProcess() {
  if (child_.running()) child_.terminate(std::chrono::seconds(5));
}

std::optional<std::string> PipedProcess::readLine(double timeoutSeconds) {
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
  std::string line;
  if (!tolvex::testing::readLine(stdout_.get(), line, deadline)) return std::nullopt;
  return line;
}

ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const EnvironmentChanges& environment) {
  Pipe out = makePipe();
  Pipe err = makePipe();
  ChildProcess child = ChildProcess::spawn(argv, out.writeEnd.get(), err.writeEnd.get(), environment);
  // The parent's own write ends must go, or the loop below would never see end of file.
  out.writeEnd.reset();
  err.writeEnd.reset();

  ProcessResult result;
  const auto deadline = Clock::now() + timeout;
  // Both pipes are watched together, since a child blocked on one full pipe would never finish the
  // other.
  pollfd pollers[2] = {{out.readEnd.get(), POLLIN, 0}, {err.readEnd.get(), POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0 && Clock::now() < deadline) {
    if (::poll(pollers, 2, remainingMs(deadline)) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (pollers[i].fd < 0 || pollers[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(pollers[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        pollers[i].fd = -1;  // poll skips negative descriptors
        --open;
      }
    }
  }
  // Only the time left over from reading is spent here. A child still running then yields no exit
  // code and is killed when `child` is destroyed.
  const auto status = child.waitFor(std::chrono::milliseconds(remainingMs(deadline)));
  result.exitCode = status ? exitCodeOf(*status) : std::nullopt;
  return result;
}

std::vector<std::string> cProgramCommand(const std::string& builtPath) {
  const char* folder = std::getenv("TOLVEX_C_PROGRAMS_DIR");
  if (folder == nullptr || *folder == '\0') return {builtPath};
  const std::string name = std::filesystem::path(builtPath).filename().string();
  auto program = std::filesystem::path(folder) / name;
  // The plain name is tried first. With folder /out, a built path /b/walk, no /out/walk and a
  // runner named run, the command is run /out/walk.exe.
  if (!std::filesystem::exists(program)) program += ".exe";
  std::vector<std::string> command;
  if (const char* runner = std::getenv("TOLVEX_C_PROGRAM_RUNNER"); runner != nullptr && *runner != '\0') {
    command.emplace_back(runner);
  }
  command.push_back(program.string());
  return command;
}

}  // namespace tolvex::testing
