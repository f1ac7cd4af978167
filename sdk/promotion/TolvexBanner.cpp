/*
 * Builds a banner record from one JSON element and decides whether that banner suits the screen as
 * it is now held. setData reads the members as text, finds the layout code for the type, direction
 * and location in kTypes, then checks that code against the current orientation. The static
 * lookups go through the same table, so a code means the same wherever it is asked about. Code 0
 * has no row and stands for no match.
 */
#include "promotion/TolvexBanner.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "runtime/TolvexRuntime.h"
#include "tolvex/platform/host.h"
#include "util/TolvexJSON.h"

namespace {

using Layout = TolvexBannerLayout;

// The three texts lead to a code in typeOf, and the code leads to orientation and layout through
// rowOf. Both searches stop at the first match, so a new row needs a code and a text combination
// that no other row has.
struct TypeRow {
  const char* type;
  const char* direction;
  const char* location;
  std::int32_t code;
  bool portrait;
  Layout layout;
};

// The one table of what each layout code means. Within "4" the codes do not
// follow the order of "2": "V"/"F" is 11 there. "4" is laid out as "2" is.
constexpr std::array<TypeRow, 12> kTypes = {{
    {"1", "V", "T", 1, true, Layout::stripTop},
    {"1", "V", "B", 2, true, Layout::stripBottom},
    {"1", "H", "T", 3, false, Layout::stripTop},
    {"1", "H", "B", 4, false, Layout::stripBottom},
    {"2", "V", "C", 5, true, Layout::bigBasic},
    {"2", "V", "F", 6, true, Layout::bigFull},
    {"2", "H", "C", 7, false, Layout::bigBasic},
    {"2", "H", "F", 8, false, Layout::bigFull},
    {"4", "V", "C", 9, true, Layout::bigBasic},
    {"4", "H", "C", 10, false, Layout::bigBasic},
    {"4", "V", "F", 11, true, Layout::bigFull},
    {"4", "H", "F", 12, false, Layout::bigFull},
}};

// The pointer refers into the constant table and stays valid for the whole run. Null means a code
// without a row, 0 included.
const TypeRow* rowOf(std::int32_t code) {
  for (const TypeRow& row : kTypes) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// An answer field as text: a string unchanged, a number as its decimal text,
// anything absent as "(null)".
std::string fieldText(const tolvex::JSON& answer, const char* member) {
  const auto found = answer.is_object() ? answer.find(member) : answer.end();
  if (!answer.is_object() || found == answer.end() || found->is_null()) return "(null)";
  if (found->is_string()) return found->get<std::string>();
  if (found->is_number_float()) return fmt::format("{}", found->get<double>());
  // Integers arrive here, so a numeric 0 in "cOneday" gives the same "0" as the text would. The
  // replace handler keeps dump from throwing on nested text that is not UTF-8.
  return found->dump(-1, ' ', false, tolvex::JSON::error_handler_t::replace);
}

// A text's floating-point value; text that is no number gives 0.
float secondsOf(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod accepts a leading number, so "3.5s" gives 3.5, while "(null)" leaves end at the start
  // and gives 0.
  if (end == text.c_str() || !std::isfinite(value)) return 0;
  return static_cast<float>(value);
}

}  // namespace

bool TolvexBanner::isPortraitType(std::int32_t type) {
  const TypeRow* row = rowOf(type);
  return row && row->portrait;
}

// Not the negation of isPortraitType: for a code without a row, such as 0, both return false.
bool TolvexBanner::isLandscapeType(std::int32_t type) {
  const TypeRow* row = rowOf(type);
  return row && !row->portrait;
}

TolvexBannerLayout TolvexBanner::layoutOf(std::int32_t type) {
  const TypeRow* row = rowOf(type);
  return row ? row->layout : Layout::none;
}

std::int32_t TolvexBanner::typeOf(const std::string& type, const std::string& direction, const std::string& location) {
  // For example "2", "V", "F" gives 6, while "1", "V", "C" matches no row and gives 0.
  for (const TypeRow& row : kTypes) {
    if (type == row.type && direction == row.direction && location == row.location) return row.code;
  }
  return 0;
}

void TolvexBanner::setData(const tolvex::JSON* answer) {
  if (answer == nullptr) return;
  bannerID_ = fieldText(*answer, "cPMIdx");
  showTime_ = secondsOf(fieldText(*answer, "cShowSec"));
  bannerURL_ = fieldText(*answer, "cAccessUrl");
  linkType_ = fieldText(*answer, "cLinkType");
  linkURL_ = fieldText(*answer, "cLinkUrl");
  showToday_ = fieldText(*answer, "cOneday") != "0";
  const std::string direction = fieldText(*answer, "cDirection");
  const std::string location = fieldText(*answer, "cLocation");
  bannerType_ = typeOf(fieldText(*answer, "cType"), direction, location);
  // Must follow the assignment of bannerType_, which isEqualBannerType reads. The result is a
  // snapshot: turning the screen later does not update it.
  isSameBannerType_ = isEqualBannerType(direction, location);
}

bool TolvexBanner::isEqualBannerType(const tolvex::OptString& direction, const tolvex::OptString& location) const {
  if (tolvex::isEmpty(direction) || tolvex::isEmpty(location)) return false;
  // Portrait types in a portrait orientation; landscape types in every other one, unknown included.
  if (tolvex::platform::isPortrait(tolvex::host().screens().interfaceOrientation())) return isPortraitType(bannerType_);
  return isLandscapeType(bannerType_);
}

std::string TolvexBanner::toString() const {
  tolvex::JSON json = tolvex::JSON::object();
  const auto put = [&json](const char* key, const tolvex::OptString& value) {
    // Empty texts are left out of the output, while the code, time and flags below are written
    // even at their defaults.
    if (!tolvex::isEmpty(value)) json[key] = *value;
  };
  put("bannerID", bannerID_);
  put("bannerName", bannerName_);
  put("linkType", linkType_);
  put("linkURL", linkURL_);
  put("bannerURL", bannerURL_);
  json["bannerType"] = std::to_string(bannerType_);
  json["showTime"] = fmt::format("{:.6f}", showTime_);
  json["showToday"] = showToday_ ? "1" : "0";
  json["isSameBannerType"] = isSameBannerType_ ? "1" : "0";
  try {
    return json.dump(2);
  } catch (const tolvex::JSON::exception&) {
    return std::string();  // a text that is not UTF-8 cannot be written
  }
}
