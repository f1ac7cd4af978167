/*
 * Opens the GIO shared library at run time and fills one process-wide table of function pointers
 * from it. loadGioLibrary does this once and keeps the outcome; gioLibrary hands out the same
 * table, whose pointers are null until they are bound.
 */
#include "gio_library.h"

#include "dynamic_library.h"

namespace tolvex::linux_host {
namespace {

constexpr const char* kLibraryName = "libgio-2.0.so.0";

GioLibrary& table() {
  static GioLibrary library;
  return library;
}

std::optional<std::string> load() {
  void* handle = nullptr;
  if (auto error = openLibrary(kLibraryName, handle)) return error;
  GioLibrary& library = table();
  // dlsym on the handle also finds GLib's and GObject's functions, which GIO depends on.
#define TOLVEX_GIO_LOAD(name) \
  if (auto error = bindFunction(handle, kLibraryName, #name, library.name)) return error;
  TOLVEX_GIO_LIBRARY_FUNCTIONS(TOLVEX_GIO_LOAD)
#undef TOLVEX_GIO_LOAD
  return std::nullopt;
}

}  // namespace

bool loadGioLibrary(std::string* error) {
  // The static runs load() once, even when several threads get here together. A failure is kept as
  // well, so later calls report the same text without trying again.
  static const std::optional<std::string> failure = load();
  if (failure && error != nullptr) {
    *error = *failure;
  }
  return !failure;
}

const GioLibrary& gioLibrary() { return table(); }

}  // namespace tolvex::linux_host
