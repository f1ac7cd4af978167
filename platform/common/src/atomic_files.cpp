/*
 * Forwards to replaceFileAtomically and hands its answer back, keeping no state of its own.
 */
#include "tolvex/common/atomic_files.h"

#include "tolvex/common/atomic_file.h"

namespace tolvex::common {

bool AtomicFiles::replaceFile(const std::filesystem::path& file, std::string_view bytes) {
  return replaceFileAtomically(file, bytes);
}

}  // namespace tolvex::common
