#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tolvex/TolvexSettings.h"

namespace tolvex {

// Where the application's files live: under dataDir when it is set, else in
// the user's folders named by the application id: the XDG folders, on
// Windows %LOCALAPPDATA%\<appId>.
struct DataPaths {
  std::filesystem::path preferencesFile;
  std::filesystem::path keychainFile;  // used only without the system's keychain
  std::filesystem::path documentsDir;
};

DataPaths dataPaths(const TolvexSettings& settings);

}  // namespace tolvex
