#pragma once

#include <filesystem>
#include <string_view>

namespace tolvex::platform {

// The application's own files (its documents), each written whole.
class Files {
 public:
  virtual ~Files() = default;
  // Replaces the file with the bytes so that readers and crashes see the old
  // or the new file, never a mix, making its folder first. Answers whether
  // the new file is in place.
  virtual bool replaceFile(const std::filesystem::path& file, std::string_view bytes) = 0;
};

}  // namespace tolvex::platform
