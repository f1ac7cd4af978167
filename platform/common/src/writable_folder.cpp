/*
 * Turns a failed write probe of a folder into a readable message naming folder and cause; no value
 * means the probe succeeded.
 */
#include "tolvex/common/writable_folder.h"

#include <fmt/format.h>

#include "tolvex/common/atomic_file.h"
#include "tolvex/platform/path_text.h"

namespace tolvex::common {

std::optional<std::string> whyFolderUnwritable(const std::filesystem::path& folder) {
  const auto failed = probeWritableDirectory(folder);
  if (!failed) return std::nullopt;
  return fmt::format("the data folder {} cannot be written: {}", platform::pathText(folder), *failed);
}

}  // namespace tolvex::common
