/*
 * Starts a helper program with its stdout tied to a pipe and hands out what it prints line by
 * line. The constructor prepares environment, arguments and pipe and spawns the child; readLine
 * then collects chunks in buffered_ until a whole line is there. The destructor signals the child
 * and waits for it.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace tolvex::linux_host::testing {
namespace {

std::vector<std::string> changedEnvironment(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // A changed name is dropped here whether it is to be set or unset; the loop below adds back
    // only those with a value. So changing A to "2" replaces an inherited A=1 instead of leaving
    // two entries.
    if (changes.count(text.substr(0, text.find('='))) == 0) {
      entries.push_back(text);
    }
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      entries.push_back(name + "=" + *value);
    }
  }
  return entries;
}

// The pointers lead into the strings of texts, which must neither change nor go away while the
// result is used. The null at the end is what exec expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::optional<std::string>>& environment) {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2");
  }
  output_.reset(fds[0]);
  // Closes the parent's copy when the constructor ends. Were it kept open, readLine would never
  // see the end of output after the child exits.
  const UniqueFd writeEnd(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
  auto args = argv;
  auto env = changedEnvironment(environment);
  const auto argPointers = pointers(args);
  const auto envPointers = pointers(env);
  // Returns the error number itself, so errno isn't consulted.
  const int error = posix_spawnp(&pid_, argPointers[0], &actions, nullptr, argPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    throw std::runtime_error(std::string("cannot start ") + argv.front() + ": " + std::strerror(error));
  }
}

ChildProcess::~ChildProcess() {
  ::kill(pid_, SIGTERM);
  int status = 0;
  // A signal can interrupt the wait, which is then repeated so that the child doesn't stay a
  // zombie.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

std::optional<std::string> ChildProcess::readLine(double timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    // Looks in the buffer before the clock, so lines that arrived together in one chunk are
    // returned even with a timeout of 0.
    if (const auto newline = buffered_.find('\n'); newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    // Recomputed in each round, so output that trickles in without a newline can't stretch the
    // total wait. What was read by then stays in buffered_ for the next call.
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd polled{output_.get(), POLLIN, 0};
    if (remaining.count() <= 0 || ::poll(&polled, 1, static_cast<int>(remaining.count())) <= 0) {
      return std::nullopt;
    }
    char chunk[512];
    const ssize_t got = ::read(output_.get(), chunk, sizeof chunk);
    if (got <= 0) {
      return std::nullopt;
    }
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace tolvex::linux_host::testing
