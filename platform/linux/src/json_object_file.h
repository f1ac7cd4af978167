#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tolvex::linux_host {

struct LoadedJsonObject {
  nlohmann::json object = nlohmann::json::object();
  // Why the file was read as empty; none when it was fine or missing.
  std::optional<std::string> problem;
};

// Reads a file holding one JSON object. A missing file is an empty object; a
// corrupt, non-object or unreadable one is an empty object with a problem.
LoadedJsonObject loadJsonObjectFile(const std::filesystem::path& path);

// The object's text, none when a text in it is not valid UTF-8.
std::optional<std::string> dumpJsonObject(const nlohmann::json& object);

}  // namespace tolvex::linux_host
