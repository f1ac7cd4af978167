/*
 * Turns JSON text into settings whose keys are all known and valid, or into none and a single
 * error. load reads the file for parse, parse hands each member to set, and set finds the field
 * through kKeys. Keys left out keep their defaults, and the first problem discards everything read
 * so far.
 */
#include "tolvex/TolvexSettings.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace {

using Field = std::string TolvexSettings::*;

struct Key {
  const char* name;
  Field field;
};

// Pairs each file key with its member. A new setting needs a row here, or set refuses its name as
// unknown.
constexpr Key kKeys[] = {
    {"alphaBaseURL", &TolvexSettings::alphaBaseURL},
    {"serviceBaseURL", &TolvexSettings::serviceBaseURL},
    {"graphBaseURL", &TolvexSettings::graphBaseURL},
    {"facebookBaseURL", &TolvexSettings::facebookBaseURL},
    {"googleBaseURL", &TolvexSettings::googleBaseURL},
    {"facebookAppID", &TolvexSettings::facebookAppID},
    {"googleClientID", &TolvexSettings::googleClientID},
    {"reachabilityHost", &TolvexSettings::reachabilityHost},
    {"externalIpURL", &TolvexSettings::externalIpURL},
    {"pushChannelURL", &TolvexSettings::pushChannelURL},
    {"supportEmail", &TolvexSettings::supportEmail},
    {"appId", &TolvexSettings::appId},
    {"appVersion", &TolvexSettings::appVersion},
    {"dataDir", &TolvexSettings::dataDir},
    {"resourcesDir", &TolvexSettings::resourcesDir},
    {"desktopScreens", &TolvexSettings::desktopScreens},
    {"storeCatalog", &TolvexSettings::storeCatalog},
    {"storeReceiptKey", &TolvexSettings::storeReceiptKey},
};

// Matches exactly, case included. The pointer leads into the static table, so it stays valid.
const Key* findKey(const std::string& name) {
  for (const Key& key : kKeys) {
    if (name == key.name) return &key;
  }
  return nullptr;
}

// Always answers false, so set can report and return in one statement. A null error drops the
// message.
bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

}  // namespace

std::optional<TolvexSettings> TolvexSettings::parse(const std::string& text, const std::string& origin,
                                                    std::string* error) {
  // The false turns exceptions off; malformed text gives a discarded value instead.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) {
    fail(error, fmt::format("settings file {}: not valid JSON", origin));
    return std::nullopt;
  }
  if (!json.is_object()) {
    fail(error, fmt::format("settings file {}: expected a JSON object", origin));
    return std::nullopt;
  }
  TolvexSettings settings;
  for (const auto& [name, value] : json.items()) {
    // Only known keys are faulted for their type. An unknown one goes on to set with an empty
    // text, so {"foo": 1} is reported as unknown key "foo".
    if (!value.is_string() && findKey(name)) {
      fail(error, fmt::format("settings file {}: \"{}\" must be a string", origin, name));
      return std::nullopt;
    }
    std::string problem;
    if (!settings.set(name, value.is_string() ? value.get<std::string>() : std::string(), &problem)) {
      fail(error, fmt::format("settings file {}: {}", origin, problem));
      return std::nullopt;
    }
  }
  return settings;
}

bool TolvexSettings::set(const std::string& name, const std::string& value, std::string* error) {
  const Key* key = findKey(name);
  if (!key) return fail(error, fmt::format("unknown key \"{}\"", name));
  // The application id names folders; a path in it would escape them.
  if (key->field == &TolvexSettings::appId && (value.empty() || value.find('/') != std::string::npos || value.front() == '.')) {
    return fail(error, "\"appId\" must be a plain name");
  }
  // Compared exactly: "Window" is refused.
  if (key->field == &TolvexSettings::desktopScreens && value != "window" && value != "models") {
    return fail(error, "\"desktopScreens\" must be \"window\" or \"models\"");
  }
  this->*(key->field) = value;
  return true;
}

std::optional<TolvexSettings> TolvexSettings::load(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    fail(error, fmt::format("settings file {}: cannot be read", path));
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  // An empty file is no read error; it reaches parse as empty text and fails there as invalid
  // JSON.
  if (file.bad()) {
    fail(error, fmt::format("settings file {}: cannot be read", path));
    return std::nullopt;
  }
  return parse(text.str(), path, error);
}
