/*
 * Loads a shared library with dlopen, where an empty optional means success and unresolved symbols
 * fail here, not at first call.
 */
#include "dynamic_library.h"

#include <fmt/format.h>

namespace tolvex::linux_host {

std::optional<std::string> openLibrary(const char* library, void*& handle) {
  handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return fmt::format("{} could not be loaded ({})", library, ::dlerror());
  return std::nullopt;
}

}  // namespace tolvex::linux_host
