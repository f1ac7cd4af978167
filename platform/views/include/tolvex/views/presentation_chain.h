#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "tolvex/platform/screen.h"

namespace tolvex::views {

// What a screen host keeps of its presentations: each shown screen beside the
// screen that presented it, oldest first, and the screens waiting for their
// presenter to be free, in the order they came. A presenter shows one screen
// at a time; whatever is handed to a busy one waits, so no request is lost.
// `Shown` is the host's screen class, with presentationChanged(change) (tells
// its handler) and release() (drops its controller and handlers).
template <class Shown>
class PresentationChain {
 public:
  using ShownRef = std::shared_ptr<Shown>;
  struct Link {
    platform::ScreenRef presenter;
    ShownRef screen;
  };
  // How the host draws a screen that comes up, and takes away one that goes;
  // none for a host that draws nothing.
  using Drawing = std::function<void(const ShownRef& screen, bool animated)>;

  PresentationChain(Drawing draw, Drawing erase) : draw_(std::move(draw)), erase_(std::move(erase)) {}

  // The host has checked that it can draw the screen.
  platform::Presentation present(const platform::ScreenRef& presenter, const ShownRef& screen, bool animated) {
    if (!presenter || !screen || presenter == screen || holds(screen)) return platform::Presentation::refused;
    if (presentedBy(presenter) || isWaiting(presenter)) {
      waiting_.push_back({presenter, screen, animated, ++lastOrder_});
      return platform::Presentation::waiting;
    }
    show(presenter, screen, animated);
    return platform::Presentation::presented;
  }

  // The screen `presenter` shows, or none.
  [[nodiscard]] platform::ScreenRef presentedBy(const platform::ScreenRef& presenter) const {
    const auto link = findPresentedBy(presenter);
    return link == shown_.end() ? nullptr : link->screen;
  }

  // Takes away the screen `presenter` shows and everything presented above
  // it; what waited for any of them waits for `presenter`, whose next screen
  // comes up before the ones that left hear of it, lowest first.
  void dismissPresented(const platform::ScreenRef& presenter, bool animated) {
    std::vector<ShownRef> taken;
    for (platform::ScreenRef top = presenter;;) {
      const auto link = findPresentedBy(top);
      if (link == shown_.end()) break;
      top = link->screen;
      taken.push_back(link->screen);
      shown_.erase(link);
    }
    if (taken.empty()) return;
    for (Waiting& request : waiting_) {
      if (std::find(taken.begin(), taken.end(), request.presenter) != taken.end()) request.presenter = presenter;
    }
    if (erase_) {
      for (const ShownRef& screen : taken) erase_(screen, animated);
    }
    showNext(presenter);
    // Lowest first: a screen that lent itself as the presenter of what lies
    // above it takes that back before the ones above end their flows.
    for (const ShownRef& screen : taken) leave(screen);
  }

  // Dismisses the screen with everything above it, or takes it from the screens waiting.
  void dismiss(const platform::ScreenRef& screen, bool animated) {
    const auto link = std::find_if(shown_.begin(), shown_.end(), [&](const Link& l) { return l.screen == screen; });
    if (link != shown_.end()) {
      const platform::ScreenRef presenter = link->presenter;
      dismissPresented(presenter, animated);
      return;
    }
    const auto request =
        std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.screen == screen; });
    if (request == waiting_.end()) return;
    const ShownRef left = request->screen;
    const platform::ScreenRef presenter = request->presenter;
    waiting_.erase(request);
    for (Waiting& other : waiting_) {
      if (other.presenter == left) other.presenter = presenter;
    }
    showNext(presenter);
    leave(left);
  }

  // Every screen shown and waiting leaves, lowest first, and hears of it: the
  // window they were drawn in has gone.
  void leaveAll() {
    std::vector<ShownRef> left;
    for (const Link& link : shown_) left.push_back(link.screen);
    for (const Waiting& request : waiting_) left.push_back(request.screen);
    shown_.clear();
    waiting_.clear();
    for (const ShownRef& screen : left) leave(screen);
  }

  // Lets every screen go without a word: the host itself goes.
  void releaseAll() {
    auto shown = std::move(shown_);
    auto waiting = std::move(waiting_);
    shown_.clear();
    waiting_.clear();
    for (const Link& link : shown) link.screen->release();
    for (const Waiting& request : waiting) request.screen->release();
  }

  [[nodiscard]] bool isShown(const platform::ScreenRef& screen) const {
    return std::any_of(shown_.begin(), shown_.end(), [&](const Link& l) { return l.screen == screen; });
  }
  // The screens shown, bottom first.
  [[nodiscard]] const std::vector<Link>& shown() const { return shown_; }
  // The screens waiting, each beside the presenter it waits for, in the order they came.
  [[nodiscard]] std::vector<Link> waiting() const {
    std::vector<Link> links;
    for (const Waiting& request : waiting_) links.push_back({request.presenter, request.screen});
    return links;
  }

 private:
  struct Waiting {
    platform::ScreenRef presenter;
    ShownRef screen;
    bool animated;
    std::uint64_t order;
  };

  typename std::vector<Link>::const_iterator findPresentedBy(const platform::ScreenRef& presenter) const {
    return std::find_if(shown_.begin(), shown_.end(), [&](const Link& l) { return l.presenter == presenter; });
  }

  [[nodiscard]] bool isWaiting(const platform::ScreenRef& screen) const {
    return std::any_of(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.screen == screen; });
  }
  [[nodiscard]] bool holds(const platform::ScreenRef& screen) const { return isShown(screen) || isWaiting(screen); }

  // Then what waited for the screen itself may come over it.
  void show(const platform::ScreenRef& presenter, const ShownRef& screen, bool animated) {
    shown_.push_back({presenter, screen});
    if (draw_) draw_(screen, animated);
    screen->presentationChanged(platform::PresentationChange::presented);
    if (isShown(screen)) showNext(screen);
  }

  // The oldest screen waiting for `presenter` comes up, while it is free.
  void showNext(const platform::ScreenRef& presenter) {
    while (!presentedBy(presenter)) {
      const auto next = std::min_element(waiting_.begin(), waiting_.end(), [&](const Waiting& a, const Waiting& b) {
        const bool aWaits = a.presenter == presenter;
        const bool bWaits = b.presenter == presenter;
        return aWaits != bWaits ? aWaits : a.order < b.order;
      });
      if (next == waiting_.end() || next->presenter != presenter) return;
      const Waiting request = *next;
      waiting_.erase(next);
      show(request.presenter, request.screen, request.animated);
    }
  }

  // Tells the screen it has left, then lets its controller go, unless it was
  // handed over again meanwhile.
  void leave(const ShownRef& screen) {
    screen->presentationChanged(platform::PresentationChange::dismissed);
    if (!holds(screen)) screen->release();
  }

  Drawing draw_;
  Drawing erase_;
  std::vector<Link> shown_;
  std::vector<Waiting> waiting_;
  std::uint64_t lastOrder_ = 0;
};

}  // namespace tolvex::views
