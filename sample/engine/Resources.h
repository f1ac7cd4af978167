#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

namespace sample::engine {

// An image the interface can draw; the renderer loads its pixels.
struct Texture {
  std::string name;
  std::filesystem::path path;
};

// The game's resources: files of one folder, found by name without the
// extension ("TolvexSettings" is TolvexSettings.json). A name may name a
// subfolder ("Icons/account-info") but never leave the folder.
class Resources {
 public:
  // Text assets past this size are refused rather than read into memory.
  static constexpr std::uintmax_t kMaxTextBytes = 16 * 1024 * 1024;

  explicit Resources(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // A text asset (.json or .txt); none when there is none or it cannot be read.
  [[nodiscard]] std::optional<std::string> loadText(const std::string& name) const;
  // An image (.png); none when there is none.
  [[nodiscard]] std::optional<Texture> loadTexture(const std::string& name) const;

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

 private:
  [[nodiscard]] std::optional<std::filesystem::path> find(const std::string& name,
                                                          std::initializer_list<const char*> extensions) const;

  std::filesystem::path folder_;
};

}  // namespace sample::engine
