#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvex::linux_host {

// Creates the directory and its missing parents, each owner-only (0700).
bool createPrivateDirectories(const std::filesystem::path& dir);

// Whether files can be made in dir: it exists and is writable, or its nearest
// existing ancestor is a writable directory it could be created in.
bool directoryUsable(const std::filesystem::path& dir);

struct FileContents {
  enum class Outcome { ok, missing, failed };
  Outcome outcome = Outcome::missing;
  std::string bytes;
  int error = 0;  // errno when failed
};

FileContents readWholeFile(const std::filesystem::path& path);

// Replaces the file with an owner-only (0600) one holding contents, so that
// readers and crashes see the old or the new file, never a mix: a temp file
// in the same directory is written, synced and renamed over it, then the
// directory is synced. Missing directories are created 0700.
bool replaceFileAtomically(const std::filesystem::path& path, std::string_view contents);

// Creates a new owner-only (0600) file holding the bytes; fails when the
// file exists.
bool writeNewPrivateFile(const std::filesystem::path& path, std::string_view bytes);

// Deletes the file (a missing one counts as deleted) and syncs its directory.
bool removeFileDurably(const std::filesystem::path& path);

}  // namespace tolvex::linux_host
