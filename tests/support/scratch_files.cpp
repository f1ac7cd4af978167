/*
 * Gives tests a private folder that goes with its owner, whole-file reads and writes in binary,
 * and a few looks at what the file system holds. A folder's name is claimed by creating it, so
 * test runs side by side get different ones. Failing to make a folder, list one or read a mode
 * throws, while an unreadable file gives an empty string or an identity of 0.
 */
#include "scratch_files.h"

#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace tolvex::testing {

TempDir::TempDir(const std::string& prefix) {
#ifdef _WIN32
  // A name nobody has taken: create_directory does not make one that exists.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(random()));
    // False means a folder of this name is already there, so another number is tried; other errors
    // throw from here at once.
    if (std::filesystem::create_directory(candidate)) {
      path_ = std::move(candidate);
      return;
    }
  }
  throw std::system_error(EEXIST, std::generic_category(), "no free name for a temporary folder");
#else
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer, which holds
  // the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::uint64_t fileIdentity(const std::filesystem::path& path) {
#ifdef _WIN32
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  // Widened before the shift, or the high half would be lost: high 1 and low 2 give 4294967298.
  return read ? (std::uint64_t{info.nFileIndexHigh} << 32U) | info.nFileIndexLow : 0;
#else
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
#endif
}

std::vector<std::string> directoryEntries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator's order is unspecified; sorted names can be compared with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

#ifndef _WIN32
unsigned fileMode(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    throw std::runtime_error("stat failed: " + path.string());
  }
  // Drops the file type bits: a regular file's 0100600 becomes 0600.
  return info.st_mode & 07777U;
}
#endif

}  // namespace tolvex::testing
