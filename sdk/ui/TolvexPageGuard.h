#pragma once

#include <cstdint>
#include <string>

#include "tolvex/platform/web_view.h"

namespace tolvex::ui {

// How long a screen waits for its page before it gives the player a way out.
inline constexpr double kPageLoadTimeoutSeconds = 10.0;

// What a page in one of the SDK's web views may do. It loads web addresses
// and the blank pages only; it gives its screen a command ("close:",
// "showwebview:") only from its main frame, while that shows a page of the
// origin the screen loaded; and it opens the browser at most once per touch
// of the player. Each refusal is logged.
class PageGuard {
 public:
  // The page the screen loads: commands must come from its origin.
  void setLoadedPage(std::string url) { loadedPage_ = std::move(url); }
  [[nodiscard]] const std::string& loadedPage() const { return loadedPage_; }

  // Whether the view may show the address.
  [[nodiscard]] bool mayLoad(const platform::Navigation& navigation) const;
  // Whether the command comes from the main frame of a page of the loaded origin.
  [[nodiscard]] bool isFromLoadedPage(const platform::Navigation& navigation) const;
  // Whether the navigation may open the browser: a touch of the player started
  // it, and no earlier open used that touch. Uses it.
  bool takeTouch(const platform::Navigation& navigation);
  // Whether the main frame's address is of another origin than the loaded page's.
  [[nodiscard]] bool leftLoadedOrigin(const std::string& url) const;

 private:
  std::string loadedPage_;
  std::uint64_t lastTouchUsed_ = 0;
};

}  // namespace tolvex::ui
