#pragma once

#include <functional>
#include <memory>

#include "tolvex/TolvexTypes.h"
#include "tolvex/platform/screen.h"

namespace tolvex {

// A screen a feature only presents; what it shows is its own affair. It comes
// at once, or once the screen its presenter shows has gone; refused (logged)
// when it cannot be shown, and the feature then ends its flow.
class PresentableScreen {
 public:
  virtual ~PresentableScreen() = default;
  virtual platform::Presentation presentOn(const ScreenRef& presenter, bool animated) = 0;
};

// How a feature makes a screen it shows. The screens lie above the features,
// so a feature names the screen by a small interface of its own and the
// screens' floor registers the maker (when the screen classes are registered
// at launch); without one, or when the host cannot make the view, none.
template <typename Interface>
class ScreenMaker {
 public:
  using Maker = std::function<std::shared_ptr<Interface>()>;

  static void set(Maker maker) { slot() = std::move(maker); }
  static std::shared_ptr<Interface> make() {
    const Maker& maker = slot();
    return maker ? maker() : nullptr;
  }

 private:
  static Maker& slot() {
    static Maker* const maker = new Maker();  // never destroyed
    return *maker;
  }
};

}  // namespace tolvex
