#include "secret_library.h"

#include "dynamic_library.h"

namespace tolvex::linux_host {
namespace {

constexpr const char* kLibraryName = "libsecret-1.so.0";

SecretLibrary& table() {
  static SecretLibrary library;
  return library;
}

std::optional<std::string> load() {
  void* handle = nullptr;
  if (auto error = openLibrary(kLibraryName, handle)) return error;
  SecretLibrary& library = table();
  // dlsym on the handle also finds the functions of GIO and GLib, which
  // libsecret itself depends on.
#define TOLVEX_SECRET_LOAD(name) \
  if (auto error = bindFunction(handle, kLibraryName, #name, library.name)) return error;
  TOLVEX_SECRET_LIBRARY_FUNCTIONS(TOLVEX_SECRET_LOAD)
#undef TOLVEX_SECRET_LOAD
  return std::nullopt;
}

}  // namespace

bool loadSecretLibrary(std::string* error) {
  static const std::optional<std::string> failure = load();
  if (failure && error != nullptr) {
    *error = *failure;
  }
  return !failure;
}

const SecretLibrary& secretLibrary() { return table(); }

}  // namespace tolvex::linux_host
