#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "core/TolvexRuntime.h"
#include "util/TolvexJSON.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

namespace {

namespace fs = std::filesystem;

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
  if (!resources.empty()) {
    const std::string own = lookUp(readTable(resources / "Localizable.json"), *key);
    if (own != *key) return own;
  }
  const std::string folder = languageFolderName(getCurrentLocale());
  // The folder name comes from the environment: keep it inside the bundle.
  if (resources.empty() || !isPlainName(folder)) return std::string();
  const fs::path table = resources / "res.bundle" / (folder + ".lproj") / "Localizable.json";
  std::error_code error;
  if (!fs::is_directory(table.parent_path(), error)) return std::string();
  return lookUp(readTable(table), *key);
}
