#pragma once

#include "clock.h"
#include "database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::sandbox {

// A banner as the seed gives it and the banner list answers it; every member is text.
struct Banner {
  std::string id;
  std::string type;         // "1" strip, "2" or "4" big
  std::string direction;    // "V" portrait, "H" landscape
  std::string location;     // "T" top or "B" bottom for strips, "C" centred or "F" full screen
  std::string showSeconds;  // "0": until closed
  std::string oneDay;       // "1": offers the do-not-show-again-today box
  std::string page;         // name of its content page among the banner pages
  std::string linkType;     // "0" web link, "1" app link, anything else none
  std::string linkUrl;

  bool operator==(const Banner&) const = default;
};

// The layout code (1..12) the SDK derives from a banner's type, direction and
// location; nullopt for a combination that is none of them.
std::optional<int> bannerLayout(std::string_view type, std::string_view direction,
                                std::string_view location);

// What a client reported doing with a banner.
struct BannerAction {
  std::string gameKey;
  std::optional<std::string> accountKey;  // none: the player was not signed in
  std::optional<std::string> bannerId;    // none: the report named no banner
  std::int64_t stage = 0;                 // 1: the user touched the banner
  std::int64_t reportedAt = 0;

  bool operator==(const BannerAction&) const = default;
};

// The banners of each game's placement codes and the action reports.
class PromotionStore {
 public:
  PromotionStore(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

  // Replaces the banners shown for `code` in that game, in the given order.
  void putPlacement(const std::string& gameKey, const std::string& code,
                    const std::vector<Banner>& banners);
  // In the order they are to be shown; empty for a code the game does not have.
  std::vector<Banner> banners(const std::string& gameKey, const std::string& code);
  bool hasBanner(const std::string& gameKey, const std::string& bannerId);

  // Stores the report with the current time (`reportedAt` is ignored).
  void recordAction(const BannerAction& action);
  // Every stored report, oldest first.
  std::vector<BannerAction> actions();

 private:
  Database& db_;
  Clock clock_;
};

}  // namespace tolvex::sandbox
