#pragma once

#include "tolvex/platform/files.h"

namespace tolvex::common {

// platform::Files on replaceFileAtomically: owner-only files, durable renames.
class AtomicFiles final : public platform::Files {
 public:
  bool replaceFile(const std::filesystem::path& file, std::string_view bytes) override;
};

}  // namespace tolvex::common
