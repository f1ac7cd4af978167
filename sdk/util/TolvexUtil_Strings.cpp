#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "runtime/TolvexRuntime.h"
#include "util/TolvexJSON.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDevelopmentLanguage = "en";

// A string table: a JSON object of key → text. Missing or unreadable: none.
std::optional<tolvex::JSON> readTable(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return std::nullopt;
  std::ostringstream text;
  text << stream.rdbuf();
  auto table = tolvex::parseJSON(text.str());
  if (!table || !table->is_object()) return std::nullopt;
  return table;
}

// The value for the key, or the key itself when the table lacks it.
std::string lookUp(const std::optional<tolvex::JSON>& table, const std::string& key) {
  if (!table) return key;
  const auto found = table->find(key);
  if (found == table->end() || !found->is_string()) return key;
  return found->get<std::string>();
}

bool isScriptSubtag(const std::string& part) {
  if (part.size() != 4) return false;
  for (char c : part) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// "zh-Hans-CN" → "zh-Hans", "ko-KR" → "ko": language, then script when there is one.
std::string languageFolderName(const std::string& tag) {
  std::vector<std::string> parts;
  std::stringstream stream(tag);
  for (std::string part; std::getline(stream, part, tag.find('_') != std::string::npos ? '_' : '-');) {
    parts.push_back(part);
  }
  if (parts.empty()) return std::string();
  std::string name = parts[0];
  if (parts.size() > 1 && isScriptSubtag(parts[1])) name += "-" + parts[1];
  return name;
}

bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

std::string TolvexUtil::getLocalString(const tolvex::OptString& key) {
  if (!key) {
    TolvexLog::pushLog("[getLocalString] key is invalid.");
    return std::string();
  }
  const fs::path resources = tolvex::settings().resourcesDir;
  if (resources.empty()) return std::string();
  const std::string own = lookUp(readTable(resources / "Localizable.json"), *key);
  if (own != *key) return own;
  // The user's language first, then the development language (English), so
  // that a language the SDK has no table for, or a key its table lacks, still
  // shows a text; only a key no table has comes back as itself.
  bool anyTable = false;
  for (const std::string& folder : {languageFolderName(getCurrentLocale()), std::string(kDevelopmentLanguage)}) {
    // The folder name comes from the environment: keep it inside the bundle.
    if (!isPlainName(folder)) continue;
    const auto table = readTable(resources / "res.bundle" / (folder + ".lproj") / "Localizable.json");
    if (!table) continue;
    anyTable = true;
    if (const std::string text = lookUp(table, *key); text != *key) return text;
  }
  return anyTable ? *key : std::string();
}
