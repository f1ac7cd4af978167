#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvex::testing {

// Owns a file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_ = -1;
};

struct Pipe {
  UniqueFd readEnd;
  UniqueFd writeEnd;
};
// Close-on-exec on both ends, plus any other pipe2 flags; throws std::system_error.
Pipe makePipe(int flags = 0);

// Changes to the environment a child inherits: a value sets the variable, none unsets it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// For spawn's stdoutFd and stderrFd: -1 is /dev/null, this keeps the test's own stream.
inline constexpr int kInheritStream = -2;

// A program started with posix_spawnp (no shell); killed if still running when destroyed.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  // stdin is /dev/null; stdout and stderr go to the given descriptors, to
  // /dev/null when they are -1, or stay the test's own (kInheritStream). A
  // program name without a slash is looked up on PATH. Throws std::system_error.
  static ChildProcess spawn(const std::vector<std::string>& argv, int stdoutFd, int stderrFd,
                            const EnvironmentChanges& environment = {});

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The waitpid status once the process has ended, nullopt on timeout.
  std::optional<int> waitFor(std::chrono::milliseconds timeout);
  // SIGTERM, then SIGKILL when it has not ended within `grace`; the waitpid status.
  int terminate(std::chrono::milliseconds grace);

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
};

// Reads up to a newline (not kept). False on end of file or when the deadline passes.
bool readLine(int fd, std::string& line, std::chrono::steady_clock::time_point deadline);

// A helper program whose stdout the test reads line by line; its stderr is
// the test's own. Ended (SIGTERM, SIGKILL after five seconds) and reaped when destroyed.
class PipedProcess {
 public:
  explicit PipedProcess(const std::vector<std::string>& argv, const EnvironmentChanges& environment = {});
  ~PipedProcess();
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;

  // The next line without its newline; none at the end of the output or when
  // none came within the time.
  std::optional<std::string> readLine(double timeoutSeconds);

 private:
  UniqueFd stdout_;
  ChildProcess child_;
};

// The exit code in a waitpid status; nullopt when the process was ended by a signal.
std::optional<int> exitCodeOf(int waitStatus);

struct ProcessResult {
  std::optional<int> exitCode;  // nullopt when ended by a signal
  std::string out;
  std::string err;
};

// The command that runs one of the tests' C programs: the one built beside
// the test, or, when $TOLVEX_C_PROGRAMS_DIR names a folder, the program of
// that name there (".exe" and all, from a Windows build), through the program
// $TOLVEX_C_PROGRAM_RUNNER names (Wine) when it is set.
std::vector<std::string> cProgramCommand(const std::string& builtPath);

// Runs a program to completion and captures its output; kills it after `timeout`.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10),
                         const EnvironmentChanges& environment = {});

}  // namespace tolvex::testing
