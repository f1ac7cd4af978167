/*
 * Writes a shell script that records its arguments in a file, and reads that file back as a list.
 * Both sides rely on the same format, in which a NUL ends each argument.
 */
#include "test_files.h"

namespace tolvex::linux_host::testing {

std::filesystem::path writeRecorderScript(const std::filesystem::path& script, const std::filesystem::path& record,
                                          int exitCode) {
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
  // An empty argument is kept: "a", NUL, NUL gives "a" and "". A script run without arguments
  // leaves an empty record, which gives an empty list and not nullopt.
  for (std::size_t nul = bytes.find('\0'); nul != std::string::npos; nul = bytes.find('\0', start)) {
    args.push_back(bytes.substr(start, nul - start));
    start = nul + 1;
  }
  return args;
}

}  // namespace tolvex::linux_host::testing
