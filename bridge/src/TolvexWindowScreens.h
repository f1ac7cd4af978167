#pragma once

#include <memory>
#include <string>

#include "tolvex/TolvexHost.h"
#include "tolvex/TolvexSettings.h"

namespace tolvex::bridge {

// Screens in a window of their own for a game that draws none of the SDK's,
// when its settings ask for them ("desktopScreens": "window"); none, and
// why, where they cannot be had. On Linux libtolvex-gtk draws them
// (TolvexWindowScreens_linux.cpp); Windows has no drawn screens yet.
std::shared_ptr<TolvexScreenProvider> windowScreenProvider(const TolvexSettings& settings, std::string& why);

}  // namespace tolvex::bridge
