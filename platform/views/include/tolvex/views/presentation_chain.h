#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "tolvex/platform/screen.h"

namespace tolvex::views {

// What a screen host keeps of its presentations, oldest first: each shown
// screen beside the screen that presented it.
template <class Shown>
using PresentationChain = std::vector<std::pair<platform::ScreenRef, std::shared_ptr<Shown>>>;

// The screen `presenter` shows, or none.
template <class Shown>
platform::ScreenRef presentedBy(const PresentationChain<Shown>& chain, const platform::ScreenRef& presenter) {
  for (const auto& [from, screen] : chain) {
    if (from == presenter) return screen;
  }
  return nullptr;
}

// Takes out of the chain the screen `presenter` shows and everything
// presented above it, lowest first: a dismissal takes them all.
template <class Shown>
std::vector<std::shared_ptr<Shown>> takePresentedAbove(PresentationChain<Shown>& chain,
                                                       const platform::ScreenRef& presenter) {
  std::vector<std::shared_ptr<Shown>> taken;
  for (platform::ScreenRef top = presenter; top;) {
    const auto link = std::find_if(chain.begin(), chain.end(), [&](const auto& entry) { return entry.first == top; });
    if (link == chain.end()) break;
    taken.push_back(link->second);
    top = link->second;
    chain.erase(link);
  }
  return taken;
}

}  // namespace tolvex::views
