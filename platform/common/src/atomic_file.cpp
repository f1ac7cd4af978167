// What the atomic file helpers do alike on every system.
#include "tolvex/common/atomic_file.h"

namespace tolvex::common {

FileReplacement replaceFile(const std::filesystem::path& path, std::string_view contents) {
  auto pending = PendingReplacement::begin(path);
  if (!pending || !pending->write(contents)) {
    return FileReplacement::notReplaced;
  }
  return pending->commit();
}

bool replaceFileAtomically(const std::filesystem::path& path, std::string_view contents) {
  return replaceFile(path, contents) == FileReplacement::replaced;
}

}  // namespace tolvex::common
