/*
 * Turns a file into a JSON object and an object back into text; writing that text is left to the
 * caller. Unusable content is reported through the result, not by a parse exception.
 */
#include "json_object_file.h"

#include <fmt/format.h>

#include "tolvex/common/atomic_file.h"

namespace tolvex::common {

namespace {

// A read that fails may be a passing fault of the disk or the file system:
// the file is read again before it counts as unreadable.
constexpr int kReadAttempts = 3;

FileContents readWithRetries(const std::filesystem::path& path) {
  FileContents file = readWholeFile(path);
  // Only a failed read is repeated; a missing file ends the loop at once.
  for (int attempt = 1; attempt < kReadAttempts && file.outcome == FileContents::Outcome::failed; ++attempt) {
    file = readWholeFile(path);
  }
  return file;
}

}  // namespace

LoadedJsonObject loadJsonObjectFile(const std::filesystem::path& path) {
  LoadedJsonObject loaded;
  const FileContents file = readWithRetries(path);
  switch (file.outcome) {
    case FileContents::Outcome::missing:
      // No problem is set, so callers treat a missing file as a fresh, empty one.
      return loaded;
    case FileContents::Outcome::failed:
      loaded.problem = fmt::format("{} could not be read ({})", path.string(), file.error);
      return loaded;
    case FileContents::Outcome::ok:
      break;
  }
  // The false turns parse exceptions off: bad text gives a discarded value, which is no object
  // either, so malformed covers it as well as valid JSON such as [1].
  auto parsed = nlohmann::json::parse(file.bytes, nullptr, false);
  loaded.malformed = !parsed.is_object();
  if (parsed.is_discarded()) {
    loaded.problem = fmt::format("{} is not valid JSON (corrupt or truncated)", path.string());
  } else if (!parsed.is_object()) {
    loaded.problem = fmt::format("{} does not hold a JSON object", path.string());
  } else {
    loaded.object = std::move(parsed);
  }
  return loaded;
}

std::optional<std::string> dumpJsonObject(const nlohmann::json& object) {
  try {
    // By default dump throws type_error on invalid UTF-8.
    return object.dump(1, '\t');
  } catch (const nlohmann::json::type_error&) {
    return std::nullopt;
  }
}

}  // namespace tolvex::common
