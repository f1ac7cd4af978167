#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tolvex::common {

// Why the application cannot keep files in the folder, none when it can:
// the folder is made (0700) when missing and a probe file is made and
// deleted in it. A probe an earlier check left behind (killed half-way, or
// whose close or unlink failed) is deleted as the atomic writer's temp files
// are.
std::optional<std::string> whyFolderUnwritable(const std::filesystem::path& folder);

}  // namespace tolvex::common
