#include "secret_library.h"

#include <dlfcn.h>

#include <optional>

#include <fmt/format.h>

namespace tolvex::linux_host {
namespace {

constexpr const char* kLibraryName = "libsecret-1.so.0";

SecretLibrary& table() {
  static SecretLibrary library;
  return library;
}

// Never unloaded: GLib cannot be.
std::optional<std::string> load() {
  void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    return fmt::format("{} could not be loaded ({})", kLibraryName, ::dlerror());
  }
  SecretLibrary& library = table();
  // dlsym on the handle also finds the functions of GIO and GLib, which
  // libsecret itself depends on.
#define TOLVEX_SECRET_LOAD(name)                                                   \
  library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name)); \
  if (library.name == nullptr) {                                                   \
    return fmt::format("{} has no {}", kLibraryName, #name);                       \
  }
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
