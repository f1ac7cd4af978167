#include <dlfcn.h>

#include <cstdlib>

#include <fmt/format.h>

#include "TolvexWindowScreens.h"
#include "tolvex/common/module_file.h"

namespace tolvex::bridge {

// Drawn by libtolvex-gtk, loaded from beside this library only when there is
// a display to draw on (a game that draws its own never loads GTK).
std::shared_ptr<TolvexScreenProvider> windowScreenProvider(const TolvexSettings& settings, std::string& why) {
  if (settings.desktopScreens != "window") return nullptr;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
    why = "there is no display";
    return nullptr;
  }
  const auto module = common::sdkModuleFile();
  if (module.filename().string().rfind("libtolvex.so", 0) != 0) {
    why = "the SDK is linked into the program, and libtolvex-gtk needs the shared libtolvex";
    return nullptr;
  }
  const auto library = module.parent_path() / "libtolvex-gtk.so.0";
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept loaded: its screens live as long as the host
  if (handle == nullptr) {
    why = fmt::format("{} could not be loaded ({})", library.string(), ::dlerror());
    return nullptr;
  }
  using Entry = TolvexScreenProvider* (*)();
  const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "tolvex_gtk_window_provider"));
  TolvexScreenProvider* provider = entry ? entry() : nullptr;
  if (provider == nullptr) {
    why = entry ? "GTK cannot open the display" : library.string() + " has no window screens";
    return nullptr;
  }
  return std::shared_ptr<TolvexScreenProvider>(provider);
}

}  // namespace tolvex::bridge
