/*
 * Words the error number from probeWritableDirectory as a sentence naming the folder; 0 means
 * writable and gives no reason.
 */
#include "tolvex/linux/writable_folder.h"

#include <cstring>

#include <fmt/format.h>

#include "atomic_file.h"

namespace tolvex::linux_host {

std::optional<std::string> whyFolderUnwritable(const std::filesystem::path& folder) {
  const int error = probeWritableDirectory(folder);
  if (error == 0) return std::nullopt;
  return fmt::format("the data folder {} cannot be written: {}", folder.string(), std::strerror(error));
}

}  // namespace tolvex::linux_host
