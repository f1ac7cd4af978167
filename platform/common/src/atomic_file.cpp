// What the atomic file helpers do alike on every system, on each system's
// primitives (atomic_file_system.h).
#include "tolvex/common/atomic_file.h"

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "atomic_file_system.h"

namespace tolvex::common {

namespace atomic_file_system {

// The exact length keeps other files out: with the stem ".a.json.", the name ".a.json.Ab3xY9"
// matches, while a longer or shorter ending does not.
bool hasStemAndRandomPart(std::string_view name, std::string_view stem) {
  if (!name.starts_with(stem) || name.size() != stem.size() + kRandomPartLength) {
    return false;
  }
  return std::ranges::all_of(name.substr(stem.size()), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

std::string temporaryStem(const std::filesystem::path& target) {
  return fmt::format(".{}.", nameText(target.filename()));
}

}  // namespace atomic_file_system

using namespace atomic_file_system;

// Works from the topmost missing folder down, since each mkdir needs its parent; folders that
// already exist keep their mode. An empty path means the current folder.
bool createPrivateDirectories(const std::filesystem::path& dir) {
  if (dir.empty() || isDirectory(dir)) {
    return true;
  }
  const auto parent = dir.parent_path();
  // A root is its own parent, so this comparison ends the recursion there.
  if (parent != dir && !createPrivateDirectories(parent)) {
    return false;
  }
  return makePrivateDirectory(dir);
}

// Creates nothing: the nearest ancestor that exists answers for the missing folders below it.
bool directoryUsable(const std::filesystem::path& dir) {
  std::filesystem::path probe = dir.empty() ? std::filesystem::path(".") : dir;
  for (;;) {
    if (const auto writable = writableFolderIfThere(probe)) {
      return *writable;
    }
    auto parent = probe.parent_path();
    // A relative "a/b" climbs to "a", then to "."; the next step yields "." again and ends the
    // loop.
    if (parent.empty()) {
      parent = ".";
    }
    if (parent == probe) {
      return false;
    }
    probe = std::move(parent);
  }
}

FileReplacement replaceFile(const std::filesystem::path& path, std::string_view contents) {
  auto pending = PendingReplacement::begin(path);
  // Returning here destroys `pending`, which deletes its temp file; the target is untouched.
  if (!pending || !pending->write(contents)) {
    return FileReplacement::notReplaced;
  }
  return pending->commit();
}

bool replaceFileAtomically(const std::filesystem::path& path, std::string_view contents) {
  // False also covers replacedNotSynced, so a caller must not conclude that the old contents are
  // still there.
  return replaceFile(path, contents) == FileReplacement::replaced;
}

bool isTemporaryName(const std::filesystem::path& target, std::string_view name) {
  return hasStemAndRandomPart(name, temporaryStem(target));
}

int removeStaleTemporaries(const std::filesystem::path& target) {
  return removeStaleLockedFiles(directoryOf(target), temporaryStem(target));
}

std::optional<std::filesystem::path> setFileAside(const std::filesystem::path& path) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  constexpr int kMaxNames = 100;
  // The move itself refuses a taken name, so no separate existence check can race; a second file
  // set aside within the same second gets the suffix "-2".
  for (int n = 1; n <= kMaxNames; ++n) {
    std::filesystem::path aside = path;
    aside += n == 1 ? fmt::format(".corrupt-{}", stamp) : fmt::format(".corrupt-{}-{}", stamp, n);
    switch (moveAside(path, aside)) {
      case AsideMove::moved:
        return aside;
      case AsideMove::nameTaken:
        continue;
      case AsideMove::failed:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace tolvex::common
