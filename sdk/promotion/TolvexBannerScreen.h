#pragma once

#include <cstdint>
#include <memory>

#include "promotion/TolvexBanner.h"
#include "runtime/TolvexScreenMaker.h"
#include "tolvex/TolvexTypes.h"

namespace tolvex {

// The banner screen as the promotion flow uses it; made through
// ScreenMaker<BannerScreen>.
class BannerScreen : public PresentableScreen {
 public:
  virtual void setBannerType(std::int32_t type) = 0;
  virtual void setBannerInfo(std::shared_ptr<TolvexBanner> banner) = 0;
};

}  // namespace tolvex
