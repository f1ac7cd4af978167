#pragma once

// What each system's atomic_file_<system>.cpp gives atomic_file.cpp, which
// builds the parts of tolvex/common/atomic_file.h that are alike everywhere.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolvex::common::atomic_file_system {

// The random part of a temporary's or a probe's name: six letters or digits.
inline constexpr std::size_t kRandomPartLength = 6;
inline constexpr std::string_view kWriteCheckStem = ".tolvex-write-check-";

inline std::filesystem::path directoryOf(const std::filesystem::path& path) {
  const auto dir = path.parent_path();
  return dir.empty() ? std::filesystem::path(".") : dir;
}

// The stem followed by a random part (defined once, in atomic_file.cpp).
bool hasStemAndRandomPart(std::string_view name, std::string_view stem);
// ".<name>." — what the temporaries of a file are named after (atomic_file.cpp).
std::string temporaryStem(const std::filesystem::path& target);

// --- each system's own

bool isDirectory(const std::filesystem::path& path);
// Makes one folder, owner-only; also true when a folder is there already.
bool makePrivateDirectory(const std::filesystem::path& dir);
// For a path that is there: whether it is a folder this user may make files
// in. None when nothing is there.
std::optional<bool> writableFolderIfThere(const std::filesystem::path& path);
// A file name as UTF-8 text.
std::string nameText(const std::filesystem::path& name);
// Deletes the files of dir named stem + a random part that are plain files of
// this user nobody holds; answers how many.
int removeStaleLockedFiles(const std::filesystem::path& dir, std::string_view stem);

enum class AsideMove { moved, nameTaken, failed };
// Makes the file owner-only and renames it to `aside` durably, unless
// something is named `aside` already.
AsideMove moveAside(const std::filesystem::path& path, const std::filesystem::path& aside);

}  // namespace tolvex::common::atomic_file_system
