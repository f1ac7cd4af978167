#pragma once

#include <dlfcn.h>

#include <optional>
#include <string>

namespace tolvex::linux_host {

// Opens a library for the life of the process (GLib's cannot be unloaded);
// the error names it.
std::optional<std::string> openLibrary(const char* library, void*& handle);

// Looks a function of the opened library up by name into `function`, typed
// as its declaration; the error names what is missing.
template <typename Function>
std::optional<std::string> bindFunction(void* handle, const char* library, const char* name, Function*& function) {
  function = reinterpret_cast<Function*>(::dlsym(handle, name));
  if (function == nullptr) return std::string(library) + " has no " + name;
  return std::nullopt;
}

}  // namespace tolvex::linux_host
