#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tolvex/TolvexSettings.h"

namespace tolvex::bridge {

// Where the SDK's resources (Views.json, res.bundle) are: the folder named by
// "resourcesDir" when it is set; otherwise share/tolvex beside the installed
// library (found from the library's own place, so an installed copy may be
// moved), the source tree's resources/ for a library in its build tree, and
// the folder of the prefix the SDK was configured for.
struct ResourceSearch {
  std::optional<std::filesystem::path> found;
  // Every folder looked in, in order, when none held usable screen definitions.
  std::vector<std::filesystem::path> tried;
};

ResourceSearch findResources(const TolvexSettings& settings);

// The folders looked in without an override, for the SDK loaded from `module`
// (the library or the program it is linked into); exposed for tests.
std::vector<std::filesystem::path> defaultResourceFolders(const std::filesystem::path& module);

// Whether the folder holds screen definitions ("Views.json") the screens can be built from.
bool holdsScreenDefinitions(const std::filesystem::path& folder);

}  // namespace tolvex::bridge
