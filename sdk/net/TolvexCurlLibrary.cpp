#include "net/TolvexCurlLibrary.h"

#include <dlfcn.h>

#include <optional>

namespace tolvex::net {
namespace {

// The soname of libcurl's ABI since 7.16.
constexpr const char* kLibraryName = "libcurl.so.4";

std::optional<CurlLibrary> load() {
  // Kept for the life of the process: transfers may end during exit.
  void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  CurlLibrary library;
#define TOLVEX_CURL_BIND(name)                                                                   \
  library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, "curl_" #name)); \
  if (library.name == nullptr) return std::nullopt;
  TOLVEX_CURL_FUNCTIONS(TOLVEX_CURL_BIND)
#undef TOLVEX_CURL_BIND
  library.global_init(CURL_GLOBAL_DEFAULT);
  return library;
}

}  // namespace

const CurlLibrary* CurlLibrary::get() {
  static const std::optional<CurlLibrary> library = load();
  return library ? &*library : nullptr;
}

}  // namespace tolvex::net
