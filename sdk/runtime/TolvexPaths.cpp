/*
 * Derives the places of the preferences, the keychain file and the documents from the settings,
 * falling back on the environment when dataDir is empty. It only composes paths and creates no
 * folder.
 */
#include "runtime/TolvexPaths.h"

#include <cstdlib>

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
// A relative or empty variable is passed over: XDG_CONFIG_HOME=cfg with HOME=/home/a gives
// /home/a/.config. Without HOME the root lies under /tmp.
std::filesystem::path xdgRoot(const char* variable, const char* fallbackUnderHome) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && home[0] ? home : "/tmp") / fallbackUnderHome;
}
#endif

}  // namespace

DataPaths dataPaths(const TolvexSettings& settings) {
  // dataDir is the root itself: appId is not appended, so applications given the same dataDir
  // share these files.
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
