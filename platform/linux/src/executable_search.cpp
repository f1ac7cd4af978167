/*
 * Answers whether a program name could be run, by testing either the name itself as a path or each
 * PATH directory in turn until a match or the last entry.
 */
#include "executable_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace tolvex::linux_host {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool executableOnPath(const std::string& name) {
  if (name.empty()) {
    return false;
  }
  if (name.find('/') != std::string::npos) {
    return isExecutableFile(name);
  }
  const char* pathVariable = std::getenv("PATH");
  // glibc's posix_spawnp searches this when PATH is unset.
  std::string_view path = pathVariable != nullptr ? pathVariable : "/bin:/usr/bin";
  for (;;) {
    const auto colon = path.find(':');
    const std::string_view dir = path.substr(0, colon);
    // An empty entry stands for the current directory: with "/a::/b" and the name "x", the files
    // tried are "/a/x", "./x" and "/b/x".
    if (isExecutableFile((dir.empty() ? std::string(".") : std::string(dir)) + "/" + name)) {
      return true;
    }
    if (colon == std::string_view::npos) {
      return false;
    }
    path.remove_prefix(colon + 1);
  }
}

}  // namespace tolvex::linux_host
