/*
 * Maps a resource name to a file in one folder, then reads it as text or returns its path as a
 * texture. Both loaders go through find, and an empty optional covers a refused name and a missing
 * file alike.
 */
#include "Resources.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace sample::engine {
namespace {

// Relative, without "..": a name stays inside the resources folder.
bool isInsideName(const std::string& name) {
  if (name.empty()) return false;
  const std::filesystem::path path(name);
  if (path.is_absolute() || path.has_root_name()) return false;
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> Resources::find(const std::string& name,
                                                     std::initializer_list<const char*> extensions) const {
  if (!isInsideName(name)) return std::nullopt;
  for (const char* extension : extensions) {
    std::filesystem::path candidate = folder_ / name;
    // Appended rather than replacing an extension, so "a.b" is looked up as "a.b.json".
    candidate += extension;
    std::error_code error;
    // The error_code form does not throw; a path that cannot be examined counts as no file, and
    // the next extension is tried.
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> Resources::loadText(const std::string& name) const {
  const auto path = find(name, {".json", ".txt"});
  if (!path) return std::nullopt;
  std::error_code error;
  const auto size = std::filesystem::file_size(*path, error);
  // Checked before any byte is read; a file of exactly kMaxTextBytes still passes.
  if (error || size > kMaxTextBytes) return std::nullopt;
  std::ifstream file(*path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return text;
}

std::optional<Texture> Resources::loadTexture(const std::string& name) const {
  const auto path = find(name, {".png"});
  if (!path) return std::nullopt;
  return Texture{name, *path};
}

}  // namespace sample::engine
