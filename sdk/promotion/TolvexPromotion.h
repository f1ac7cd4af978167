#pragma once

#include "tolvex/tolvex_export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "promotion/TolvexBanner.h"

// The banner queue of the current placement code and its presentation, one
// banner after another.
class TOLVEX_EXPORT TolvexPromotion {
 public:
  using BannerList = std::vector<std::shared_ptr<TolvexBanner>>;

  static TolvexPromotion& sharedInstance();

  // Starts a banner sequence for the placement code.
  static void showBanner(const std::string& code);
  // Presents the head of the queue, or skips it for today.
  static void showBannerPopup(std::int32_t bannerType);

  [[nodiscard]] static BannerList& bannerList();
  static void setBannerList(BannerList list);

  TolvexPromotion(const TolvexPromotion&) = delete;
  TolvexPromotion& operator=(const TolvexPromotion&) = delete;

 private:
  TolvexPromotion() = default;

  BannerList bannerList_;
};
