#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "promotion/TolvexBanner.h"
#include "tolvex/TolvexTypes.h"

namespace tolvex {

// The banner screen as the promotion flow uses it. The screens lie above the
// features, so the screens' layer makes it: its maker is registered when the
// screen classes are (at launch).
class BannerScreen {
 public:
  using Maker = std::function<std::shared_ptr<BannerScreen>()>;

  virtual ~BannerScreen() = default;
  virtual void setBannerType(std::int32_t type) = 0;
  virtual void setBannerInfo(std::shared_ptr<TolvexBanner> banner) = 0;
  virtual void presentOn(const ScreenRef& presenter, bool animated) = 0;

  static void setMaker(Maker maker);
  // A new banner screen; none without a maker or when the host cannot make its view.
  static std::shared_ptr<BannerScreen> make();
};

}  // namespace tolvex
