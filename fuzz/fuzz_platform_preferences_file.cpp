// Arbitrary bytes as the preferences file: the store opens it without a
// crash, answers each entry as its type says (texts, integers that fit), warns
// once about a file it cannot use and sets it aside byte for byte, never
// writing over it, and a write keeps every entry it does not change and
// leaves no temp file behind.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_platform.h"
#include "tolvex/common/file_preferences_store.h"

namespace {

using tolvex::fuzzing::require;
using tolvex::platform::PreferenceValue;

constexpr const char* kWrittenKey = "fuzz.written";

// What the store must answer for an entry of this JSON value.
std::optional<PreferenceValue> expectedAnswer(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = tolvex::fuzzing::freshFile("preferences.json", data, size);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto parsed = nlohmann::json::parse(bytes, nullptr, false);
  const bool usable = parsed.is_object();
  std::vector<std::string> warnings;
  const auto warn = [&warnings](const std::string& line) { warnings.push_back(line); };

  std::vector<std::pair<std::string, std::optional<PreferenceValue>>> answers;
  {
    tolvex::common::FilePreferencesStore store(path, warn);
    require(warnings.size() == (usable ? 0U : 1U), "one warning exactly for an unusable file");
    if (usable) {
      for (const auto& [key, value] : parsed.items()) {
        answers.emplace_back(key, store.get(key));
        require(answers.back().second == expectedAnswer(value), "an entry is answered as its type says");
      }
    } else {
      const auto names = tolvex::fuzzing::namesIn(path.parent_path());
      require(names.size() == 1U && names[0].starts_with("preferences.json.corrupt-"), "an unusable file is set aside");
      require(tolvex::fuzzing::fileText(path.parent_path() / names[0]) == bytes, "set aside byte for byte");
      require(!store.get("").has_value(), "an unusable file reads as empty");
    }
    require(store.write(kWrittenKey, std::int64_t{-1}), "what was read can be written back");
    const auto names = tolvex::fuzzing::namesIn(path.parent_path());
    require(names.size() == (usable ? 1U : 2U) && std::ranges::count(names, "preferences.json") == 1,
            "a write leaves no temp file");
  }
  const tolvex::common::FilePreferencesStore reopened(path, warn);
  require(warnings.size() == (usable ? 0U : 1U), "a written file is usable");
  for (const auto& [key, answer] : answers) {
    if (key != kWrittenKey) require(reopened.get(key) == answer, "a write keeps every other entry");
  }
  require(reopened.get(kWrittenKey) == PreferenceValue(std::int64_t{-1}), "the written entry is kept");
  return 0;
}
