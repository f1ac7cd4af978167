#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tolvex::linux_host::testing {

// A fresh directory under the temp dir, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
mode_t fileMode(const std::filesystem::path& path);
std::vector<std::string> directoryEntries(const std::filesystem::path& dir);

// Writes an executable shell script that records its arguments, NUL
// separated, to `record` (atomically, so a complete record is all or nothing)
// and exits with exitCode.
std::filesystem::path writeRecorderScript(const std::filesystem::path& script, const std::filesystem::path& record,
                                          int exitCode = 0);
// The arguments a recorder script was called with, none before it ran.
std::optional<std::vector<std::string>> recordedArguments(const std::filesystem::path& record);

}  // namespace tolvex::linux_host::testing
