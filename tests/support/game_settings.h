#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace tolvex::testing {

// The settings file of a game whose service is at `base` (a sandbox, a proxy
// in front of one, or nowhere), its files in `dataDir` and its screens in
// `resourcesDir`; a test adds its own keys.
inline nlohmann::json gameSettings(const std::string& base, const std::filesystem::path& dataDir,
                                   const std::string& resourcesDir) {
  return {{"alphaBaseURL", base},
          {"serviceBaseURL", base},
          {"graphBaseURL", base + "/graph"},
          {"reachabilityHost", "127.0.0.1"},
          {"resourcesDir", resourcesDir},
          {"dataDir", dataDir.string()}};
}

}  // namespace tolvex::testing
