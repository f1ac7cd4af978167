/*
 * Helpers for reading permissions, listing directories and recording how a program was called. The
 * script from writeRecorderScript and the parser in recordedArguments share one format, a NUL
 * after each argument, and must change together.
 */
#include "test_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace tolvex::linux_host::testing {

mode_t fileMode(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    throw std::runtime_error("stat failed: " + path.string());
  }
  // Drops the file type and keeps the permission, set-id and sticky bits, so a result compares
  // directly with 0600.
  return info.st_mode & 07777;
}

std::vector<std::string> directoryEntries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::filesystem::path writeRecorderScript(const std::filesystem::path& script, const std::filesystem::path& record,
                                          int exitCode) {
  // The record's path is put between single quotes, so it must not contain one itself.
  writeFile(script, "#!/bin/sh\n"
                    "for arg in \"$@\"; do printf '%s\\0' \"$arg\"; done > '" + record.string() + ".part'\n"
                    "mv '" + record.string() + ".part' '" + record.string() + "'\n"
                    "exit " + std::to_string(exitCode) + "\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

std::optional<std::vector<std::string>> recordedArguments(const std::filesystem::path& record) {
  if (!std::filesystem::exists(record)) {
    return std::nullopt;
  }
  const std::string bytes = readFile(record);
  std::vector<std::string> args;
  std::size_t start = 0;
  // Each NUL ends one argument, so two in a row give an empty argument, and an empty record gives
  // an empty list rather than nullopt.
  for (std::size_t nul = bytes.find('\0'); nul != std::string::npos; nul = bytes.find('\0', start)) {
    args.push_back(bytes.substr(start, nul - start));
    start = nul + 1;
  }
  return args;
}

}  // namespace tolvex::linux_host::testing
