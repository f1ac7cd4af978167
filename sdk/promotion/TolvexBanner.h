#pragma once

#include "tolvex/tolvex_export.h"

#include <cstdint>
#include <string>

#include "tolvex/TolvexTypes.h"

// How a banner is laid out: a strip that slides in from the top or the bottom
// edge, or a big banner, basic or full screen.
enum class TolvexBannerLayout { none, stripTop, stripBottom, bigBasic, bigFull };

// One promotion banner of the service's answer, with its layout code.
class TOLVEX_EXPORT TolvexBanner {
 public:
  TolvexBanner() = default;

  // Fills the record from one element of the banner list answer; nothing when
  // given nothing.
  void setData(const tolvex::JSON* answer);
  // False when either text is missing or empty; otherwise whether the layout
  // code belongs to the screen's orientation now.
  [[nodiscard]] bool isEqualBannerType(const tolvex::OptString& direction, const tolvex::OptString& location) const;
  // The record as pretty-printed JSON of texts; empty when it cannot be written.
  [[nodiscard]] std::string toString() const;

  TOLVEX_TEXT_FIELD(bannerID, setBannerID)
  TOLVEX_TEXT_FIELD(bannerName, setBannerName)
  TOLVEX_TEXT_FIELD(linkType, setLinkType)
  TOLVEX_TEXT_FIELD(linkURL, setLinkURL)
  TOLVEX_TEXT_FIELD(bannerURL, setBannerURL)

 public:
  [[nodiscard]] std::int32_t bannerType() const { return bannerType_; }
  void setBannerType(std::int32_t type) { bannerType_ = type; }
  [[nodiscard]] float showTime() const { return showTime_; }
  void setShowTime(float seconds) { showTime_ = seconds; }
  [[nodiscard]] bool showToday() const { return showToday_; }
  void setShowToday(bool show) { showToday_ = show; }
  [[nodiscard]] bool isSameBannerType() const { return isSameBannerType_; }
  void setIsSameBannerType(bool same) { isSameBannerType_ = same; }

  // What a layout code means, as the type table says: its orientation and its
  // layout. Codes outside the table belong to no orientation and have no layout.
  [[nodiscard]] static bool isPortraitType(std::int32_t type);
  [[nodiscard]] static bool isLandscapeType(std::int32_t type);
  [[nodiscard]] static TolvexBannerLayout layoutOf(std::int32_t type);
  // The layout code of a "cType", "cDirection", "cLocation" combination; 0 for any other.
  [[nodiscard]] static std::int32_t typeOf(const std::string& type, const std::string& direction,
                                           const std::string& location);

 private:
  std::int32_t bannerType_ = 0;
  float showTime_ = 0;
  bool showToday_ = true;
  bool isSameBannerType_ = false;
};
