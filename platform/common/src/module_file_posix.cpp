#include "tolvex/common/module_file.h"

#include <dlfcn.h>
#include <errno.h>

#include <system_error>

namespace tolvex::common {

std::filesystem::path sdkModuleFile() {
  Dl_info info{};
  // An address inside this very module: the library when the SDK is shared, else the program.
  if (::dladdr(reinterpret_cast<void*>(&sdkModuleFile), &info) == 0 || info.dli_fname == nullptr ||
      info.dli_fname[0] == '\0') {
    return {};
  }
  std::error_code error;
  // A library is named by its full path; the program may be named as it was
  // started, relative to a folder it has since left: the kernel knows where it is.
  const std::filesystem::path named = info.dli_fname;
  auto file = std::filesystem::canonical(named.is_absolute() ? named : "/proc/self/exe", error);
  return error ? std::filesystem::path() : file;
}

std::string programName() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && !program.empty()) return program.filename().string();
  return program_invocation_short_name != nullptr ? program_invocation_short_name : "";
}

}  // namespace tolvex::common
