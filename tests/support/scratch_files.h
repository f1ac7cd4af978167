#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tolvex::testing {

// A fresh folder under the system's temporary one, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "tolvex-test");  // throws std::system_error
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Replaces the file, making its folders first.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
// The file's identity on its volume (inode, or Windows' file index); every
// replacement of a file makes a new one. 0 when it cannot be read.
std::uint64_t fileIdentity(const std::filesystem::path& path);
// The names in the folder, sorted.
std::vector<std::string> directoryEntries(const std::filesystem::path& dir);
#ifndef _WIN32
// The permission bits (07777); throws std::runtime_error when it cannot stat.
unsigned fileMode(const std::filesystem::path& path);
#endif

}  // namespace tolvex::testing
