#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tolvex/linux/unique_fd.h"

namespace tolvex::linux_host::testing {

// A helper program run by a test, its stdout read through a pipe. The
// destructor ends a child still running (SIGTERM) and reaps it.
class ChildProcess {
 public:
  // environment changes the inherited one: a value sets, none unsets.
  ChildProcess(const std::vector<std::string>& argv,
               const std::map<std::string, std::optional<std::string>>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next stdout line without its newline; none at end of output or when
  // none came within the timeout.
  std::optional<std::string> readLine(double timeoutSeconds);

 private:
  pid_t pid_ = -1;
  UniqueFd output_;
  std::string buffered_;
};

}  // namespace tolvex::linux_host::testing
