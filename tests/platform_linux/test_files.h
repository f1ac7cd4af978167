#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scratch_files.h"

namespace tolvex::linux_host::testing {

// The shared scratch folders and file helpers, under the names these tests use.
using tolvex::testing::directoryEntries;
using tolvex::testing::fileMode;
using tolvex::testing::readFile;
using tolvex::testing::TempDir;
using tolvex::testing::writeFile;

// Writes an executable shell script that records its arguments, NUL
// separated, to `record` (atomically, so a complete record is all or nothing)
// and exits with exitCode.
std::filesystem::path writeRecorderScript(const std::filesystem::path& script, const std::filesystem::path& record,
                                          int exitCode = 0);
// The arguments a recorder script was called with, none before it ran.
std::optional<std::vector<std::string>> recordedArguments(const std::filesystem::path& record);

}  // namespace tolvex::linux_host::testing
