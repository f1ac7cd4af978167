/*
 * Works out where the preferences, keychain and documents live, and tests whether those folders
 * can be written. An explicit data folder holds everything; otherwise the XDG folders are used,
 * with a subfolder named by the app id.
 */
#include "runtime/TolvexPaths.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include <fmt/format.h>

namespace tolvex {
namespace {

std::filesystem::path xdgRoot(const char* variable, const char* fallbackUnderHome) {
  // Only an absolute path is accepted; an unset, empty or relative value falls through to the home
  // folder.
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && home[0] ? home : "/tmp") / fallbackUnderHome;
}

std::optional<std::string> unwritable(const std::filesystem::path& folder) {
  std::error_code error;
  // A folder that already exists is not an error.
  std::filesystem::create_directories(folder, error);
  if (error) return fmt::format("the data folder {} cannot be made: {}", folder.string(), error.message());
  // mkstemp replaces the X characters in this string, so the unlink below removes the very file
  // that was made.
  std::string probe = (folder / ".tolvex-write-check-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return fmt::format("the data folder {} cannot be written: {}", folder.string(), std::strerror(errno));
  ::close(fd);
  ::unlink(probe.c_str());
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unwritableDataFolder(const DataPaths& paths) {
  // The set drops repeats: with a data folder of "/d" both files have the parent "/d", so only
  // "/d" and "/d/Documents" are tested.
  const std::set<std::filesystem::path> folders = {paths.preferencesFile.parent_path(), paths.keychainFile.parent_path(),
                                                   paths.documentsDir};
  for (const auto& folder : folders) {
    if (auto problem = unwritable(folder)) return problem;
  }
  return std::nullopt;
}

DataPaths dataPaths(const TolvexSettings& settings) {
  if (!settings.dataDir.empty()) {
    const std::filesystem::path root = settings.dataDir;
    return {root / "preferences.json", root / "keychain.json", root / "Documents"};
  }
  const std::filesystem::path config = xdgRoot("XDG_CONFIG_HOME", ".config") / settings.appId;
  const std::filesystem::path data = xdgRoot("XDG_DATA_HOME", ".local/share") / settings.appId;
  return {config / "preferences.json", data / "keychain.json", data / "Documents"};
}

}  // namespace tolvex
