/*
 * Replaces, sets aside, probes and deletes files so that a crash or another process meets the old
 * state or the new one. A replacement has a fixed order: PendingReplacement::begin makes and locks
 * a temp file beside the target, write fills it, and commit syncs it, renames it over the target
 * and syncs the directory. The advisory lock connects writers and cleaners: removeStaleLockedFiles
 * deletes a leftover only after getting the lock itself, so a file still being written stays.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

#include "tolvex/linux/unique_fd.h"

namespace tolvex::linux_host {
namespace {

constexpr mode_t kPrivateDirMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;
// mkostemp's random part: six letters or digits.
constexpr std::string_view kTempSuffixPattern = "XXXXXX";
// The fixed stem lets a later probe recognise what a run left behind when it died between creating
// its probe and unlinking it.
constexpr std::string_view kWriteCheckStem = ".tolvex-write-check-";

// A bare name such as "state.json" has an empty parent, which open could not use, so it becomes
// ".".
std::filesystem::path directoryOf(const std::filesystem::path& path) {
  const auto dir = path.parent_path();
  return dir.empty() ? std::filesystem::path(".") : dir;
}

bool isDirectory(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// write(2) may take fewer bytes than offered: of 10 bytes with 4 taken, the next round offers the
// remaining 6. Empty input succeeds without a call.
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

// A rename or unlink changes the directory, not the file, so syncing the file alone would not make
// it last through a power loss.
bool syncDirectory(const std::filesystem::path& dir) {
  const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.valid() && ::fsync(fd.get()) == 0;
}

// The stem followed by mkostemp's six letters or digits.
bool hasStemAndRandomPart(std::string_view name, std::string_view stem) {
  // The exact length matters as much as the prefix: with the stem ".a." the name ".a.Xy12Z9"
  // passes, but ".a.b.Xy12Z9", which belongs to the target "a.b", is two characters too long.
  if (!name.starts_with(stem) || name.size() != stem.size() + kTempSuffixPattern.size()) {
    return false;
  }
  return std::ranges::all_of(name.substr(stem.size()), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// Deletes the files of dir named as hasStemAndRandomPart says that are
// regular files of this user nobody holds locked; answers how many.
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
    // lstat looks at the entry itself, so a symbolic link is skipped rather than followed.
    if (::lstat(candidate.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid()) {
      continue;
    }
    // The name may mean something else since the lstat: O_NOFOLLOW refuses a link, and O_NONBLOCK
    // keeps a FIFO from blocking the open.
    const UniqueFd fd(::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    // A writer that is still running holds the lock; while this holds it,
    // no writer can be using the file, and a check of the inode makes sure
    // the name still means the file that was locked.
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &opened) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino || opened.st_nlink == 0) {
      continue;
    }
    // The lock is still held here. A writer waiting for it then finds a link count of 0 in begin
    // and makes another file.
    if (::unlink(candidate.c_str()) == 0) {
      ++removed;
    }
  }
  return removed;
}

}  // namespace

// Recursion makes the topmost missing directory first: with only /a present, /a/b/c makes b and
// then c. An empty path counts as present, which ends the recursion for relative paths. Existing
// directories keep their mode.
bool createPrivateDirectories(const std::filesystem::path& dir) {
  if (dir.empty() || isDirectory(dir)) {
    return true;
  }
  const auto parent = dir.parent_path();
  if (parent != dir && !createPrivateDirectories(parent)) {
    return false;
  }
  // Another process may have made the directory since the check, so EEXIST is fine as long as the
  // name is a directory.
  return ::mkdir(dir.c_str(), kPrivateDirMode) == 0 || (errno == EEXIST && isDirectory(dir));
}

bool directoryUsable(const std::filesystem::path& dir) {
  std::filesystem::path probe = dir.empty() ? std::filesystem::path(".") : dir;
  for (;;) {
    struct stat info {};
    if (::stat(probe.c_str(), &info) == 0) {
      // Making an entry needs both write and search permission on the directory.
      return S_ISDIR(info.st_mode) && ::access(probe.c_str(), W_OK | X_OK) == 0;
    }
    if (errno != ENOENT) {
      return false;
    }
    auto parent = probe.parent_path();
    if (parent.empty()) {
      parent = ".";
    }
    // The root is its own parent, so without this check the climb would never end.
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
      // Bytes read before the error are dropped, so part of a file cannot pass for the whole.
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

std::optional<PendingReplacement> PendingReplacement::begin(const std::filesystem::path& target) {
  const auto dir = directoryOf(target);
  if (!createPrivateDirectories(dir)) {
    return std::nullopt;
  }
  // A cleaner may take a temp file in the moment between its creation and
  // its lock; the writer then finds it unlinked and makes another.
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // The temp file shares the target's directory because rename cannot cross filesystems.
    // mkostemp writes the name it picked back into this string.
    std::string tempPath = (dir / fmt::format(".{}.{}", target.filename().string(), kTempSuffixPattern)).string();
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
      return PendingReplacement(target, std::move(tempPath), std::move(fd));
    }
  }
  return std::nullopt;
}

PendingReplacement::PendingReplacement(std::filesystem::path target, std::string tempPath, UniqueFd fd)
    : target_(std::move(target)), tempPath_(std::move(tempPath)), fd_(std::move(fd)) {
  // mkostemp already opens with O_CREAT|O_EXCL and 0600; fchmod states the
  // mode whatever the umask or libc.
  ok_ = ::fchmod(fd_.get(), kPrivateFileMode) == 0;
}

PendingReplacement::~PendingReplacement() {
  if (fd_.valid()) {
    ::unlink(tempPath_.c_str());
  }
}

// A failure sticks: later writes are skipped and commit refuses, so contents with a gap never
// reach the target.
bool PendingReplacement::write(std::string_view bytes) {
  ok_ = ok_ && writeAll(fd_.get(), bytes);
  return ok_;
}

FileReplacement PendingReplacement::commit() {
  // The sync comes before the rename, or a crash could leave the target's name on contents that
  // never reached the disk. On failure the target is untouched and the destructor unlinks the temp
  // file.
  if (!ok_ || ::fsync(fd_.get()) != 0 || ::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    return FileReplacement::notReplaced;
  }
  // The lock lasts until the rename, so the descriptor closes after it;
  // fsync has already reported any write-back error.
  fd_.reset();
  return syncDirectory(directoryOf(target_)) ? FileReplacement::replaced : FileReplacement::replacedNotSynced;
}

FileReplacement replaceFile(const std::filesystem::path& path, std::string_view contents) {
  auto pending = PendingReplacement::begin(path);
  if (!pending || !pending->write(contents)) {
    return FileReplacement::notReplaced;
  }
  return pending->commit();
}

// A failed directory sync also answers false, although readers already see the new contents.
bool replaceFileAtomically(const std::filesystem::path& path, std::string_view contents) {
  return replaceFile(path, contents) == FileReplacement::replaced;
}

bool isTemporaryName(const std::filesystem::path& target, std::string_view name) {
  return hasStemAndRandomPart(name, fmt::format(".{}.", target.filename().string()));
}

int removeStaleTemporaries(const std::filesystem::path& target) {
  return removeStaleLockedFiles(directoryOf(target), fmt::format(".{}.", target.filename().string()));
}

int probeWritableDirectory(const std::filesystem::path& dir) {
  if (!createPrivateDirectories(dir)) {
    // 0 means usable to the caller, so a failure without an errno becomes EIO.
    return errno != 0 ? errno : EIO;
  }
  removeStaleLockedFiles(dir, kWriteCheckStem);
  std::string probe = (dir / fmt::format("{}{}", kWriteCheckStem, kTempSuffixPattern)).string();
  UniqueFd fd(::mkostemp(probe.data(), O_CLOEXEC));
  if (!fd.valid()) {
    return errno;
  }
  // Held until the probe is gone: a cleaner never takes a probe in use.
  ::flock(fd.get(), LOCK_EX);
  const int unlinked = ::unlink(probe.c_str()) == 0 ? 0 : errno;
  // Some filesystems report a write error only at close, so its result counts; release() keeps the
  // destructor from closing the descriptor again.
  const int closed = ::close(fd.release()) == 0 ? 0 : errno;
  return unlinked != 0 ? unlinked : closed;
}

std::optional<std::filesystem::path> setFileAside(const std::filesystem::path& path) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  {
    // Narrowing the mode is an extra that does not decide the result. O_NOFOLLOW and the fstat
    // check keep the change to a regular file of that very name.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (fd.valid() && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) {
      ::fchmod(fd.get(), kPrivateFileMode);
    }
  }
  constexpr int kMaxNames = 100;
  // The first name has no number; if it is taken, the next ones end in -2, -3 and so on up to
  // -100.
  for (int n = 1; n <= kMaxNames; ++n) {
    std::filesystem::path aside = path;
    aside += n == 1 ? fmt::format(".corrupt-{}", stamp) : fmt::format(".corrupt-{}-{}", stamp, n);
    // RENAME_NOREPLACE checks and renames in one step, so a file set aside earlier is never
    // overwritten.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      syncDirectory(directoryOf(path));
      return aside;
    }
    if (errno != EEXIST) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool writeNewPrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode));
  if (!fd.valid()) {
    return false;
  }
  const bool written = ::fchmod(fd.get(), kPrivateFileMode) == 0 && writeAll(fd.get(), bytes);
  // close stands first in the condition so that it runs even when the write failed.
  return ::close(fd.release()) == 0 && written;
}

bool removeFileDurably(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) {
    // A file that is already gone counts as success, so removal can be repeated.
    return errno == ENOENT;
  }
  return syncDirectory(directoryOf(path));
}

}  // namespace tolvex::linux_host
