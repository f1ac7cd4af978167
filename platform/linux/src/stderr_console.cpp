#include "tolvex/linux/stderr_console.h"

#include <cerrno>

namespace tolvex::linux_host {

void StderrConsole::write(const std::string& message) {
  std::string line;
  line.reserve(message.size() + 1);
  line.append(message).push_back('\n');
  std::string_view rest = line;
  // Only a signal or a full pipe splits the write; the rest follows at once.
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace tolvex::linux_host
