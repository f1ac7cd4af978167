/*
 * Picks the resource folder by trying candidates in order and stopping at the first whose screen
 * definitions load and are not empty. The candidates are either the settings' folder alone, with
 * no fallback, or a list built from the loaded module's path, where the order of insertion is the
 * order of preference.
 */
#include "TolvexResources.h"

#include <algorithm>

#include "tolvex/common/module_file.h"
#include "tolvex/views/screen_definitions.h"

namespace tolvex::bridge {
namespace {

// Set by the build: the install layout relative to the library's and the
// programs' folders, the configured prefix's folder, and the trees.
constexpr const char* kFromLibraryFolder = TOLVEX_RESOURCES_FROM_LIBDIR;
constexpr const char* kFromProgramFolder = TOLVEX_RESOURCES_FROM_BINDIR;
constexpr const char* kConfiguredFolder = TOLVEX_RESOURCES_INSTALLED;
constexpr const char* kBuildTree = TOLVEX_BUILD_TREE;
constexpr const char* kSourceResources = TOLVEX_SOURCE_RESOURCES;

// Compares text only, so both paths must be in the same canonical form: against /b, /b/lib/x gives
// lib/x and is inside, while /c/x gives ../c/x and is not.
bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  const auto relative = file.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

// Normalising first makes /a/lib/../share and /a/share one entry, kept at its earliest position.
void addOnce(std::vector<std::filesystem::path>& folders, std::filesystem::path folder) {
  folder = folder.lexically_normal();
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
}

}  // namespace

bool holdsScreenDefinitions(const std::filesystem::path& folder) {
  const auto set = views::loadDefinitionSet(folder, "Views");
  return set && !set->empty();
}

std::vector<std::filesystem::path> defaultResourceFolders(const std::filesystem::path& module) {
  std::vector<std::filesystem::path> folders;
  if (!module.empty()) {
    const auto moduleFolder = module.parent_path();
    addOnce(folders, moduleFolder / kFromLibraryFolder);
    addOnce(folders, moduleFolder / kFromProgramFolder);
    std::error_code error;
    const auto buildTree = std::filesystem::weakly_canonical(kBuildTree, error);
    if (!error && isInside(module, buildTree)) addOnce(folders, kSourceResources);
  }
  addOnce(folders, kConfiguredFolder);
  return folders;
}

ResourceSearch findResources(const TolvexSettings& settings) {
  ResourceSearch search;
  search.tried = settings.resourcesDir.empty() ? defaultResourceFolders(common::sdkModuleFile())
                                               : std::vector<std::filesystem::path>{settings.resourcesDir};
  for (const auto& folder : search.tried) {
    if (holdsScreenDefinitions(folder)) {
      // Copied before the clear destroys the element `folder` refers to; the break must follow, as
      // the loop's iterators are then invalid.
      search.found = folder;
      search.tried.clear();
      break;
    }
  }
  return search;
}

}  // namespace tolvex::bridge
