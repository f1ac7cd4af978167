#pragma once

#include <sys/types.h>

#include <chrono>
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
Pipe makePipe();  // close-on-exec on both ends; throws std::system_error

// A program started with posix_spawn (no shell); killed if still running when destroyed.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  // stdin is /dev/null; stdout and stderr go to the given descriptors, or to
  // /dev/null when they are -1. Throws std::system_error.
  static ChildProcess spawn(const std::vector<std::string>& argv, int stdoutFd, int stderrFd);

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

// The exit code in a waitpid status; nullopt when the process was ended by a signal.
std::optional<int> exitCodeOf(int waitStatus);

struct ProcessResult {
  std::optional<int> exitCode;  // nullopt when ended by a signal
  std::string out;
  std::string err;
};

// Runs a program to completion and captures its output; kills it after `timeout`.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace tolvex::testing
