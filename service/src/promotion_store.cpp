/*
 * Keeps each game's banners and the reports of what players did with them as rows, and turns a
 * banner's three text attributes into a number. putPlacement writes a whole list in one
 * transaction and numbers its rows from 0; banners reads them back by that number, so the given
 * order survives. Reports are appended with the store's clock and read back in row order. The
 * tables must exist before the first call, since the constructor creates none.
 */
#include "promotion_store.h"

#include <array>

namespace tolvex::sandbox {
namespace {

// The views point at string literals, which live as long as the program, so the table can be
// constexpr.
struct Layout {
  std::string_view type;
  std::string_view direction;
  std::string_view location;
};

// Index + 1 is the layout code.
constexpr std::array<Layout, 12> kLayouts = {{
    {"1", "V", "T"}, {"1", "V", "B"}, {"1", "H", "T"}, {"1", "H", "B"},
    {"2", "V", "C"}, {"2", "V", "F"}, {"2", "H", "C"}, {"2", "H", "F"},
    {"4", "V", "C"}, {"4", "H", "C"}, {"4", "V", "F"}, {"4", "H", "F"},
}};

// Keeps NULL apart from an empty string: NULL gives nullopt, while '' comes back as a value.
std::optional<std::string> optionalText(const Query& q, int column) {
  if (q.isNull(column)) return std::nullopt;
  return q.text(column);
}

}  // namespace

std::optional<int> bannerLayout(std::string_view type, std::string_view direction,
                                std::string_view location) {
  // The position in the table is the result, so rows must not be reordered: "2", "H", "C" matches
  // at index 6 and gives 7. The type "4" rows are ordered differently from the type "2" rows.
  for (std::size_t i = 0; i < kLayouts.size(); ++i) {
    const Layout& layout = kLayouts[i];
    if (layout.type == type && layout.direction == direction && layout.location == location) {
      return static_cast<int>(i) + 1;
    }
  }
  return std::nullopt;
}

void PromotionStore::putPlacement(const std::string& gameKey, const std::string& code,
                                  const std::vector<Banner>& banners) {
  db_.write([&](Transaction& tx) {
    // Deleting in the same transaction as the inserts makes this a replacement. An empty list just
    // clears the placement.
    tx.exec("DELETE FROM banners WHERE game_key = ?1 AND code = ?2", gameKey, code);
    std::int64_t position = 0;
    for (const Banner& banner : banners) {
      tx.exec(
          "INSERT INTO banners (game_key, code, position, banner_id, type, direction, location,"
          " show_seconds, one_day, page, link_type, link_url)"
          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
          gameKey, code, position++, banner.id, banner.type, banner.direction, banner.location,
          banner.showSeconds, banner.oneDay, banner.page, banner.linkType, banner.linkUrl);
    }
  });
}

std::vector<Banner> PromotionStore::banners(const std::string& gameKey, const std::string& code) {
  return db_.read([&](Transaction& tx) {
    auto q = tx.query(
        "SELECT banner_id, type, direction, location, show_seconds, one_day, page, link_type,"
        " link_url FROM banners WHERE game_key = ?1 AND code = ?2 ORDER BY position",
        gameKey, code);
    std::vector<Banner> banners;
    while (q.next()) {
      // The values fill Banner by position, so the SELECT list must keep the order of its members.
      banners.push_back({q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5),
                         q.text(6), q.text(7), q.text(8)});
    }
    return banners;
  });
}

bool PromotionStore::hasBanner(const std::string& gameKey, const std::string& bannerId) {
  return db_.read([&](Transaction& tx) {
    // Searches across all of the game's placement codes; one row is enough, as the same id may
    // stand under several.
    return tx
        .firstText("SELECT banner_id FROM banners WHERE game_key = ?1 AND banner_id = ?2 LIMIT 1",
                   gameKey, bannerId)
        .has_value();
  });
}

void PromotionStore::recordAction(const BannerAction& action) {
  db_.write([&](Transaction& tx) {
    tx.exec(
        "INSERT INTO banner_actions (game_key, account_key, banner_id, stage, reported_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5)",
        action.gameKey, action.accountKey, action.bannerId, action.stage, clock_());
  });
}

std::vector<BannerAction> PromotionStore::actions() {
  return db_.read([&](Transaction& tx) {
    // Row order also settles the order of reports that carry the same time.
    auto q = tx.query(
        "SELECT game_key, account_key, banner_id, stage, reported_at FROM banner_actions"
        " ORDER BY rowid");
    std::vector<BannerAction> actions;
    while (q.next()) {
      actions.push_back(
          {q.text(0), optionalText(q, 1), optionalText(q, 2), q.integer(3), q.integer(4)});
    }
    return actions;
  });
}

}  // namespace tolvex::sandbox
