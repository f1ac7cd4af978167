#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tolvex::common {

struct LoadedJsonObject {
  nlohmann::json object = nlohmann::json::object();
  // Why the file was read as empty, naming it; none when it was fine or missing.
  std::optional<std::string> problem;
  // The file was read but holds no JSON object (corrupt, truncated, another
  // type); otherwise a problem means it could not be read.
  bool malformed = false;
};

// Reads a file holding one JSON object. A missing file is an empty object; a
// malformed or unreadable one (after two more tries) is an empty object with
// a problem.
LoadedJsonObject loadJsonObjectFile(const std::filesystem::path& path);

// The object's text, none when a text in it is not valid UTF-8.
std::optional<std::string> dumpJsonObject(const nlohmann::json& object);

}  // namespace tolvex::common
