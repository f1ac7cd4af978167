/*
 * Provides no window screens: a "window" request gets null and a reason, other settings null with
 * `why` untouched.
 */
#include "TolvexWindowScreens.h"

namespace tolvex::bridge {

std::shared_ptr<TolvexScreenProvider> windowScreenProvider(const TolvexSettings& settings, std::string& why) {
  if (settings.desktopScreens != "window") return nullptr;
  why = "Windows has no drawn screens yet: the game draws the view models";
  return nullptr;
}

}  // namespace tolvex::bridge
