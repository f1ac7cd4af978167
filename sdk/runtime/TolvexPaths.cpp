#include "runtime/TolvexPaths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>

#include <fmt/format.h>

#include "tolvex/platform/path_text.h"

namespace tolvex {
namespace {

using platform::pathFromText;
using platform::pathText;

#ifdef _WIN32
// %LOCALAPPDATA% (C:\Users\<user>\AppData\Local): per user, not roaming.
// Read in UTF-16: the ANSI form loses what the code page cannot spell.
std::filesystem::path localAppData() {
  if (const wchar_t* value = _wgetenv(L"LOCALAPPDATA"); value && value[0] != L'\0') return value;
  if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile && profile[0] != L'\0') {
    return std::filesystem::path(profile) / "AppData" / "Local";
  }
  return std::filesystem::temp_directory_path();
}
#else
std::filesystem::path xdgRoot(const char* variable, const char* fallbackUnderHome) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && home[0] ? home : "/tmp") / fallbackUnderHome;
}
#endif

std::optional<std::string> unwritable(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fmt::format("the data folder {} cannot be made: {}", pathText(folder), error.message());
  const auto probe = folder / fmt::format(".tolvex-write-check-{:08x}", std::random_device{}());
  errno = 0;
  std::ofstream file(probe, std::ios::binary | std::ios::trunc);
  if (!file) {
    const int why = errno;
    return fmt::format("the data folder {} cannot be written: {}", pathText(folder),
                       why != 0 ? std::strerror(why) : "no file can be made in it");
  }
  file.close();
  std::filesystem::remove(probe, error);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unwritableDataFolder(const DataPaths& paths) {
  const std::set<std::filesystem::path> folders = {paths.preferencesFile.parent_path(), paths.keychainFile.parent_path(),
                                                   paths.documentsDir};
  for (const auto& folder : folders) {
    if (auto problem = unwritable(folder)) return problem;
  }
  return std::nullopt;
}

DataPaths dataPaths(const TolvexSettings& settings) {
  if (!settings.dataDir.empty()) {
    const std::filesystem::path root = pathFromText(settings.dataDir);
    return {root / "preferences.json", root / "keychain.json", root / "Documents"};
  }
  const std::filesystem::path appId = pathFromText(settings.appId);
#ifdef _WIN32
  const std::filesystem::path root = localAppData() / appId;
  return {root / "preferences.json", root / "keychain.json", root / "Documents"};
#else
  const std::filesystem::path config = xdgRoot("XDG_CONFIG_HOME", ".config") / appId;
  const std::filesystem::path data = xdgRoot("XDG_DATA_HOME", ".local/share") / appId;
  return {config / "preferences.json", data / "keychain.json", data / "Documents"};
#endif
}

}  // namespace tolvex
