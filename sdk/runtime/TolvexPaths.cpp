#include "runtime/TolvexPaths.h"

#include <cstdlib>

namespace tolvex {
namespace {

std::filesystem::path xdgRoot(const char* variable, const char* fallbackUnderHome) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && home[0] ? home : "/tmp") / fallbackUnderHome;
}

}  // namespace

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
