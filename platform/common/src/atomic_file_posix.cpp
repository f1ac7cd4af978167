// POSIX: an exclusive flock on the temp file is the writer's lock; rename
// over the target, then the folder synced.
#include "tolvex/common/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "atomic_file_system.h"
#include "tolvex/common/unique_fd.h"

namespace tolvex::common {
using namespace atomic_file_system;
namespace {

constexpr mode_t kPrivateDirMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;
// What mkostemp makes into the random part.
constexpr std::string_view kTempSuffixPattern = "XXXXXX";
static_assert(kTempSuffixPattern.size() == kRandomPartLength);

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

}  // namespace

namespace atomic_file_system {

bool isDirectory(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool makePrivateDirectory(const std::filesystem::path& dir) {
  return ::mkdir(dir.c_str(), kPrivateDirMode) == 0 || (errno == EEXIST && isDirectory(dir));
}

std::optional<bool> writableFolderIfThere(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    return S_ISDIR(info.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
  }
  if (errno != ENOENT) {
    return false;
  }
  return std::nullopt;
}

std::string nameText(const std::filesystem::path& name) { return name.string(); }

// Regular files of this user only, each locked before it goes.
int removeStaleLockedFiles(const std::filesystem::path& dir, std::string_view stem) {
  std::error_code error;
  std::filesystem::directory_iterator entries(dir, error);
  int removed = 0;
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const auto& candidate = entries->path();
    if (!hasStemAndRandomPart(candidate.filename().string(), stem)) {
      continue;
    }
    struct stat named {};
    if (::lstat(candidate.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid()) {
      continue;
    }
    const UniqueFd fd(::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    // A writer that is still running holds the lock; while this holds it,
    // no writer can be using the file, and a check of the inode makes sure
    // the name still means the file that was locked.
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &opened) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino || opened.st_nlink == 0) {
      continue;
    }
    if (::unlink(candidate.c_str()) == 0) {
      ++removed;
    }
  }
  return removed;
}

AsideMove moveAside(const std::filesystem::path& path, const std::filesystem::path& aside) {
  {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (fd.valid() && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) {
      ::fchmod(fd.get(), kPrivateFileMode);
    }
  }
  if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
    syncDirectory(directoryOf(path));
    return AsideMove::moved;
  }
  return errno == EEXIST ? AsideMove::nameTaken : AsideMove::failed;
}

}  // namespace atomic_file_system

FileContents readWholeFile(const std::filesystem::path& path) {
  FileContents result;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    result.outcome = errno == ENOENT ? FileContents::Outcome::missing : FileContents::Outcome::failed;
    result.error = std::strerror(errno);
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
      result.error = std::strerror(errno);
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

struct PendingReplacement::Temp {
  std::filesystem::path target;
  std::string path;
  UniqueFd fd;
  bool ok = true;
};

std::optional<PendingReplacement> PendingReplacement::begin(const std::filesystem::path& target) {
  const auto dir = directoryOf(target);
  if (!createPrivateDirectories(dir)) {
    return std::nullopt;
  }
  // A cleaner may take a temp file in the moment between its creation and
  // its lock; the writer then finds it unlinked and makes another.
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string tempPath = (dir / temporaryStem(target).append(kTempSuffixPattern)).string();
    UniqueFd fd(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (!fd.valid()) {
      return std::nullopt;
    }
    struct stat info {};
    if (::flock(fd.get(), LOCK_EX) != 0 || ::fstat(fd.get(), &info) != 0) {
      ::unlink(tempPath.c_str());
      return std::nullopt;
    }
    if (info.st_nlink > 0) {
      // mkostemp already opens with O_CREAT|O_EXCL and 0600; fchmod states the
      // mode whatever the umask or libc.
      const bool ok = ::fchmod(fd.get(), kPrivateFileMode) == 0;
      return PendingReplacement(std::make_unique<Temp>(Temp{target, std::move(tempPath), std::move(fd), ok}));
    }
  }
  return std::nullopt;
}

PendingReplacement::PendingReplacement(std::unique_ptr<Temp> temp) : temp_(std::move(temp)) {}

PendingReplacement::PendingReplacement(PendingReplacement&& other) noexcept = default;

PendingReplacement::~PendingReplacement() {
  if (temp_ && temp_->fd.valid()) {
    ::unlink(temp_->path.c_str());
  }
}

bool PendingReplacement::write(std::string_view bytes) {
  temp_->ok = temp_->ok && writeAll(temp_->fd.get(), bytes);
  return temp_->ok;
}

FileReplacement PendingReplacement::commit() {
  if (!temp_->ok || ::fsync(temp_->fd.get()) != 0 || ::rename(temp_->path.c_str(), temp_->target.c_str()) != 0) {
    return FileReplacement::notReplaced;
  }
  // The lock lasts until the rename, so the descriptor closes after it;
  // fsync has already reported any write-back error.
  temp_->fd.reset();
  return syncDirectory(directoryOf(temp_->target)) ? FileReplacement::replaced : FileReplacement::replacedNotSynced;
}

std::optional<std::string> probeWritableDirectory(const std::filesystem::path& dir) {
  const auto failed = [](int error) -> std::optional<std::string> { return std::strerror(error); };
  if (!createPrivateDirectories(dir)) {
    return failed(errno != 0 ? errno : EIO);
  }
  removeStaleLockedFiles(dir, kWriteCheckStem);
  std::string probe = (dir / fmt::format("{}{}", kWriteCheckStem, kTempSuffixPattern)).string();
  UniqueFd fd(::mkostemp(probe.data(), O_CLOEXEC));
  if (!fd.valid()) {
    return failed(errno);
  }
  // Held until the probe is gone: a cleaner never takes a probe in use.
  ::flock(fd.get(), LOCK_EX);
  const int unlinked = ::unlink(probe.c_str()) == 0 ? 0 : errno;
  const int closed = ::close(fd.release()) == 0 ? 0 : errno;
  if (unlinked != 0 || closed != 0) return failed(unlinked != 0 ? unlinked : closed);
  return std::nullopt;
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

}  // namespace tolvex::common
