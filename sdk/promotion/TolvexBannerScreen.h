#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "promotion/TolvexBanner.h"
#include "runtime/TolvexScreenMaker.h"
#include "tolvex/TolvexTypes.h"

namespace tolvex {

// The banner screen as the promotion flow uses it; made through
// ScreenMaker<BannerScreen>. It shows one banner and tells, through the
// closed handler, once it has gone (closed by the player or its timer, given
// up on, or taken away): the promotion flow then takes the next banner.
class BannerScreen : public PresentableScreen {
 public:
  virtual void setBannerType(std::int32_t type) = 0;
  virtual void setBannerInfo(std::shared_ptr<TolvexBanner> banner) = 0;
  virtual void setClosedHandler(std::function<void()> closed) = 0;
};

}  // namespace tolvex
