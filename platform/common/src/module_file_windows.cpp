#include <windows.h>

#include <string>

#include "tolvex/common/module_file.h"

namespace tolvex::common {
namespace {

std::filesystem::path fileOfModule(HMODULE module) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    // A name that filled the buffer may have been cut.
    if (length < name.size()) {
      name.resize(length);
      return std::filesystem::path(name);
    }
    name.resize(name.size() * 2);
  }
}

}  // namespace

std::filesystem::path sdkModuleFile() {
  HMODULE module = nullptr;
  // The module holding this very function: libtolvex.dll when the SDK is shared, else the program.
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&sdkModuleFile), &module) == 0) {
    return {};
  }
  return fileOfModule(module);
}

std::string programName() {
  const auto program = fileOfModule(nullptr);
  if (program.empty()) return {};
  // "game.exe" names the application "game".
  const std::u8string stem = program.stem().u8string();
  return std::string(stem.begin(), stem.end());
}

}  // namespace tolvex::common
