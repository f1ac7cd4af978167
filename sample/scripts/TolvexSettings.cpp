/*
 * Reads the SDK settings from a JSON resource into a TolvexSettings object that starts with its
 * defaults. load fetches the text, fromText copies the known members whose type fits and collects
 * a problem for the rest, and instance does this once for the whole game and prints the problems
 * as warnings.
 */
#include "TolvexSettings.h"

#include <array>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"

namespace sample {
namespace {

using TextMember = std::pair<const char*, std::string TolvexSettings::*>;
using FlagMember = std::pair<const char*, bool TolvexSettings::*>;

}  // namespace

// The asset's members; anything else is named on the console and ignored.
struct TolvexSettingsMembers {
  // Besides its field, a new text setting needs an entry here and a larger array size; fromText
  // loops over the pairs.
  static std::array<TextMember, 8> texts() {
    return {{{"gameKey", &TolvexSettings::gameKey_},
             {"serviceMode", &TolvexSettings::serviceMode_},
             {"androidGameKey", &TolvexSettings::androidGameKey_},
             {"androidServiceMode", &TolvexSettings::androidServiceMode_},
             {"androidFacebookAppID", &TolvexSettings::androidFacebookAppID_},
             {"androidGoogleClientID", &TolvexSettings::androidGoogleClientID_},
             {"androidPushSenderID", &TolvexSettings::androidPushSenderID_},
             {"androidStoreKey", &TolvexSettings::androidStoreKey_}}};
  }
  static std::array<FlagMember, 2> flags() {
    return {
        {{"androidUsePush", &TolvexSettings::androidUsePush_}, {"androidDebugLog", &TolvexSettings::androidDebugLog_}}};
  }
};

TolvexSettings TolvexSettings::fromText(const std::string& text, std::vector<std::string>* problems) {
  const auto report = [problems](std::string problem) {
    if (problems) problems->push_back(std::move(problem));
  };
  TolvexSettings settings;
  // The false turns exceptions off: malformed text gives a discarded value, which is not an object
  // and so ends in the defaults.
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) {
    report(std::string(kResourceName) + " is not a JSON object; the defaults apply.");
    return settings;
  }
  for (const auto& [key, value] : json.items()) {
    bool known = false;
    for (const auto& [name, member] : TolvexSettingsMembers::texts()) {
      if (key != name) continue;
      // Set before the type check, so a gameKey of 5 is reported as not a text and not also as
      // unknown.
      known = true;
      if (value.is_string()) {
        settings.*member = value.get<std::string>();
      } else {
        report(std::string(kResourceName) + ": \"" + key + "\" is not a text; its default applies.");
      }
    }
    for (const auto& [name, member] : TolvexSettingsMembers::flags()) {
      if (key != name) continue;
      known = true;
      if (value.is_boolean()) {
        settings.*member = value.get<bool>();
      } else {
        report(std::string(kResourceName) + ": \"" + key + "\" is not true or false; its default applies.");
      }
    }
    if (!known) report(std::string(kResourceName) + ": unknown member \"" + key + "\" ignored.");
  }
  return settings;
}

TolvexSettings TolvexSettings::load(const engine::Resources& resources, std::vector<std::string>* problems) {
  const auto text = resources.loadText(kResourceName);
  if (!text) {
    // A missing resource gets its own message, apart from a malformed one. With null problems the
    // defaults apply silently.
    if (problems) problems->push_back(std::string("No ") + kResourceName + " resource; the defaults apply.");
    return TolvexSettings();
  }
  return fromText(*text, problems);
}

TolvexSettings& TolvexSettings::instance() {
  // The initialiser runs on the first call only, so the resource is read and its warnings are
  // printed once; later calls return the same mutable object.
  static const std::unique_ptr<TolvexSettings> shared = [] {
    engine::Engine& game = engine::Engine::current();
    std::vector<std::string> problems;
    auto loaded = std::make_unique<TolvexSettings>(load(game.resources(), &problems));
    for (const std::string& problem : problems) game.console().warning(problem);
    return loaded;
  }();
  return *shared;
}

}  // namespace sample
