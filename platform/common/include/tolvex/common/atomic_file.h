#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tolvex/common/file_replacement.h"

// Files that readers and crashes see whole or not at all: what is alike on
// every system in atomic_file.cpp, on each system's primitives
// (atomic_file_posix.cpp, atomic_file_windows.cpp).
namespace tolvex::common {

// Creates the directory and its missing parents, each owner-only (0700; on
// Windows they take the owner-only access of the user's profile folder).
bool createPrivateDirectories(const std::filesystem::path& dir);

// Whether files can be made in dir: it exists and is writable, or its nearest
// existing ancestor is a writable directory it could be created in.
bool directoryUsable(const std::filesystem::path& dir);

struct FileContents {
  enum class Outcome { ok, missing, failed };
  Outcome outcome = Outcome::missing;
  std::string bytes;
  std::string error;  // what the system said, when failed
};

FileContents readWholeFile(const std::filesystem::path& path);

// A new version of a file being written: an owner-only (0600) temp file
// named "." + the file's name + "." + six random letters or digits, in the
// file's directory. The writer holds it locked from creation until it is
// renamed over the file (an exclusive flock; on Windows a handle that shares
// neither reading nor writing), so a temp file nobody holds any more was left
// by a writer that died (the system drops the lock with its process).
class PendingReplacement {
 public:
  // None when the directory cannot be created or the temp file not made.
  static std::optional<PendingReplacement> begin(const std::filesystem::path& target);
  PendingReplacement(PendingReplacement&& other) noexcept;
  PendingReplacement& operator=(PendingReplacement&&) = delete;
  // Removes the temp file unless it was committed.
  ~PendingReplacement();

  bool write(std::string_view bytes);
  // Syncs the temp file and renames it over the target, durably (the
  // directory synced; on Windows a write-through move).
  FileReplacement commit();

 private:
  // The system's open temp file.
  struct Temp;
  explicit PendingReplacement(std::unique_ptr<Temp> temp);

  std::unique_ptr<Temp> temp_;
};

// Replaces the file with an owner-only (0600) one holding contents, so that
// readers and crashes see the old or the new file, never a mix: a pending
// replacement is written, synced and renamed over it, then the directory is
// synced. Missing directories are created 0700.
bool replaceFileAtomically(const std::filesystem::path& path, std::string_view contents);
// The same, saying how far it got.
FileReplacement replaceFile(const std::filesystem::path& path, std::string_view contents);

// Whether `name` is the name of one of replaceFileAtomically's temp files
// for `target`.
bool isTemporaryName(const std::filesystem::path& target, std::string_view name);

// Deletes the temp files of `target` that writers killed half-way left
// behind: regular files of this user named as isTemporaryName says that no
// writer (in this or any other process) holds locked. Answers how many.
int removeStaleTemporaries(const std::filesystem::path& target);

// Whether files can be made in dir: makes it (0700) when missing, then makes
// and deletes an owner-only probe file ".tolvex-write-check-" + six letters
// or digits, locked while it exists. Probes that earlier checks left behind
// (killed, or whose close or unlink failed) and nobody holds are deleted
// first. Answers what failed in the system's words, none when the folder can
// be written.
std::optional<std::string> probeWritableDirectory(const std::filesystem::path& dir);

// Renames a damaged file out of the way, next to itself, as
// "<name>.corrupt-<UTC time>" (with "-2", "-3"... when taken), never
// replacing a file, and makes it owner-only. Answers the new path, none when
// the rename failed.
std::optional<std::filesystem::path> setFileAside(const std::filesystem::path& path);

// Creates a new owner-only (0600) file holding the bytes; fails when the
// file exists.
bool writeNewPrivateFile(const std::filesystem::path& path, std::string_view bytes);

// Deletes the file (a missing one counts as deleted) and syncs its directory.
bool removeFileDurably(const std::filesystem::path& path);

}  // namespace tolvex::common
