#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tolvex/linux/unique_fd.h"

namespace tolvex::linux_host {
namespace {

constexpr mode_t kPrivateDirMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

std::filesystem::path directoryOf(const std::filesystem::path& path) {
  const auto dir = path.parent_path();
  return dir.empty() ? std::filesystem::path(".") : dir;
}

bool isDirectory(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool syncDirectory(const std::filesystem::path& dir) {
  const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.valid() && ::fsync(fd.get()) == 0;
}

bool writeSyncedTempFile(int fd, std::string_view contents) {
  // mkostemp already opens with O_CREAT|O_EXCL and 0600; fchmod states the
  // mode whatever the umask or libc.
  return ::fchmod(fd, kPrivateFileMode) == 0 && writeAll(fd, contents) && ::fsync(fd) == 0;
}

}  // namespace

bool createPrivateDirectories(const std::filesystem::path& dir) {
  if (dir.empty() || isDirectory(dir)) {
    return true;
  }
  const auto parent = dir.parent_path();
  if (parent != dir && !createPrivateDirectories(parent)) {
    return false;
  }
  return ::mkdir(dir.c_str(), kPrivateDirMode) == 0 || (errno == EEXIST && isDirectory(dir));
}

bool directoryUsable(const std::filesystem::path& dir) {
  std::filesystem::path probe = dir.empty() ? std::filesystem::path(".") : dir;
  for (;;) {
    struct stat info {};
    if (::stat(probe.c_str(), &info) == 0) {
      return S_ISDIR(info.st_mode) && ::access(probe.c_str(), W_OK | X_OK) == 0;
    }
    if (errno != ENOENT) {
      return false;
    }
    auto parent = probe.parent_path();
    if (parent.empty()) {
      parent = ".";
    }
    if (parent == probe) {
      return false;
    }
    probe = std::move(parent);
  }
}

FileContents readWholeFile(const std::filesystem::path& path) {
  FileContents result;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    result.outcome = errno == ENOENT ? FileContents::Outcome::missing : FileContents::Outcome::failed;
    result.error = errno;
    return result;
  }
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      result.outcome = FileContents::Outcome::failed;
      result.error = errno;
      result.bytes.clear();
      return result;
    }
    if (got == 0) {
      result.outcome = FileContents::Outcome::ok;
      return result;
    }
    result.bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

bool replaceFileAtomically(const std::filesystem::path& path, std::string_view contents) {
  const auto dir = directoryOf(path);
  if (!createPrivateDirectories(dir)) {
    return false;
  }
  std::string tempPath = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  UniqueFd fd(::mkostemp(tempPath.data(), O_CLOEXEC));
  if (!fd.valid()) {
    return false;
  }
  const bool written = writeSyncedTempFile(fd.get(), contents);
  // close() reports late write-back errors, so it is checked.
  const bool closed = ::close(fd.release()) == 0;
  if (!written || !closed || ::rename(tempPath.c_str(), path.c_str()) != 0) {
    ::unlink(tempPath.c_str());
    return false;
  }
  return syncDirectory(dir);
}

bool writeNewPrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode));
  if (!fd.valid()) {
    return false;
  }
  const bool written = ::fchmod(fd.get(), kPrivateFileMode) == 0 && writeAll(fd.get(), bytes);
  return ::close(fd.release()) == 0 && written;
}

bool removeFileDurably(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) {
    return errno == ENOENT;
  }
  return syncDirectory(directoryOf(path));
}

}  // namespace tolvex::linux_host
