// The banner record: the answer's fields as texts, the layout code table,
// the orientation check and the text form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "promotion/TolvexBanner.h"
#include "sdk_fixture.h"

namespace tolvex::bannertest {
namespace {

using platform::DeviceOrientation;
using platform::InterfaceOrientation;

struct TypeCase {
  const char* name;
  const char* type;
  const char* direction;
  const char* location;
  std::int32_t code;
};

// Type 1 goes with T and B, types 2 and 4 with C and F. The codes of type 4 run in another order
// than those of type 2: 9 and 10 are the basic layouts and 11 and 12 the full ones, while 5 and 6
// are both portrait. The match is exact, so v gives 0, and so does a location that belongs to
// another type.
TEST(BannerTypeTable, EveryCombinationHasItsCodeAndAnyOtherNone) {
  for (const TypeCase& c : {
           TypeCase{"strip portrait top", "1", "V", "T", 1},     TypeCase{"strip portrait bottom", "1", "V", "B", 2},
           TypeCase{"strip landscape top", "1", "H", "T", 3},    TypeCase{"strip landscape bottom", "1", "H", "B", 4},
           TypeCase{"big portrait basic", "2", "V", "C", 5},     TypeCase{"big portrait full", "2", "V", "F", 6},
           TypeCase{"big landscape basic", "2", "H", "C", 7},    TypeCase{"big landscape full", "2", "H", "F", 8},
           TypeCase{"type 4 portrait basic", "4", "V", "C", 9},  TypeCase{"type 4 landscape basic", "4", "H", "C", 10},
           TypeCase{"type 4 portrait full", "4", "V", "F", 11},  TypeCase{"type 4 landscape full", "4", "H", "F", 12},
           TypeCase{"type 3", "3", "V", "T", 0},                 TypeCase{"lower-case direction", "1", "v", "T", 0},
           TypeCase{"strip in the centre", "1", "V", "C", 0},    TypeCase{"missing type", "(null)", "V", "T", 0},
       }) {
    EXPECT_EQ(TolvexBanner::typeOf(c.type, c.direction, c.location), c.code) << c.name;
  }
}

using BannerRecordTest = testing::SdkTest;

TEST_F(BannerRecordTest, FieldsAreTakenAsTextsWithTheirRules) {
  TolvexBanner banner;
  // Numbers and texts are both accepted: the id 17 is read as "17" and the link type 1 as "1".
  // Type 2 with V and F gives layout code 6.
  const JSON answer = JSON::parse(R"({"cPMIdx": 17, "cType": "2", "cDirection": "V", "cLocation": "F",
      "cShowSec": 2.5, "cAccessUrl": "http://pages.test/17", "cLinkType": 1, "cLinkUrl": "game://shop"})");
  banner.setData(&answer);
  EXPECT_EQ(banner.bannerID(), "17");
  EXPECT_EQ(banner.bannerType(), 6);
  EXPECT_FLOAT_EQ(banner.showTime(), 2.5F);
  EXPECT_EQ(banner.bannerURL(), "http://pages.test/17");
  EXPECT_EQ(banner.linkType(), "1");
  EXPECT_EQ(banner.linkURL(), "game://shop");
  EXPECT_TRUE(banner.showToday()) << "an absent cOneday offers the box";
  EXPECT_FALSE(banner.bannerName().has_value()) << "the code is the sequence's, not the answer's";

  // An empty object is still an answer: its missing id and address become the text (null) and its
  // layout code 0. A null pointer leaves the record as it was.
  TolvexBanner empty;
  const JSON nothing = JSON::object();
  empty.setData(&nothing);
  EXPECT_EQ(empty.bannerID(), "(null)");
  EXPECT_EQ(empty.bannerURL(), "(null)");
  EXPECT_EQ(empty.bannerType(), 0);
  EXPECT_FALSE(empty.isSameBannerType());
  empty.setData(nullptr);
  EXPECT_EQ(empty.bannerID(), "(null)") << "nothing given changes nothing";
}

struct TextCase {
  const char* text;
  float showTime;
  bool showToday;
};

// Each text is fed to both fields, which judge it differently: abc counts as 0 seconds yet leaves
// the box on, so the box does not follow the number read from the text. A negative time is kept,
// not raised to zero.
TEST_F(BannerRecordTest, ShowTimeIsTheNumberAndOnlyZeroTurnsTheBoxOff) {
  for (const TextCase& c : {TextCase{"0", 0, false}, TextCase{"4.5", 4.5F, true}, TextCase{"abc", 0, true},
                            TextCase{"1", 1, true}, TextCase{"2", 2, true}, TextCase{"-3", -3, true}}) {
    TolvexBanner banner;
    const JSON answer = {{"cShowSec", c.text}, {"cOneday", c.text}};
    banner.setData(&answer);
    EXPECT_FLOAT_EQ(banner.showTime(), c.showTime) << c.text;
    EXPECT_EQ(banner.showToday(), c.showToday) << c.text;
  }
}

TEST_F(BannerRecordTest, OnlyBannersOfTheOrientationNowAreTheSameType) {
  // Builds a type 1 strip at the top, so V gives layout code 1 and H code 3; only the direction
  // varies.
  const auto filled = [](const char* direction) {
    TolvexBanner banner;
    const JSON answer = {{"cType", "1"}, {"cDirection", direction}, {"cLocation", "T"}};
    banner.setData(&answer);
    return banner;
  };
  EXPECT_TRUE(filled("V").isSameBannerType());
  EXPECT_FALSE(filled("H").isSameBannerType());
  host().screenHost().setOrientation(DeviceOrientation::landscapeLeft, InterfaceOrientation::landscapeRight);
  EXPECT_FALSE(filled("V").isSameBannerType());
  EXPECT_TRUE(filled("H").isSameBannerType());
  // An unknown orientation counts as landscape.
  host().screenHost().setOrientation(DeviceOrientation::unknown, InterfaceOrientation::unknown);
  EXPECT_TRUE(filled("H").isSameBannerType());
  host().screenHost().setOrientation(DeviceOrientation::portraitUpsideDown, InterfaceOrientation::portraitUpsideDown);
  EXPECT_TRUE(filled("V").isSameBannerType());

  // Both texts must be there; the decision itself rests on the layout code.
  const TolvexBanner banner = filled("V");
  EXPECT_FALSE(banner.isEqualBannerType(std::string(), std::string("T")));
  EXPECT_FALSE(banner.isEqualBannerType(std::string("V"), std::nullopt));
  // The record's code is 1, a portrait layout, and the screen is in upside-down portrait, so these
  // texts pass; they only have to be present and not empty.
  EXPECT_TRUE(banner.isEqualBannerType(std::string("anything"), std::string("else")));
}

TEST_F(BannerRecordTest, TextFormHasItsKeysAndFormats) {
  TolvexBanner banner;
  const JSON answer = {{"cPMIdx", "42"}, {"cType", "1"}, {"cDirection", "V"}, {"cLocation", "B"},
                       {"cShowSec", "5"}, {"cOneday", "0"}, {"cAccessUrl", "http://p.test/42"},
                       {"cLinkType", ""}, {"cLinkUrl", ""}};
  banner.setData(&answer);
  banner.setBannerName(std::string("main"));
  // Compared as parsed JSON, so the order of the keys does not matter. The values are texts: V
  // with B gives type "2", and five seconds are written with six decimals. The link fields are not
  // part of this form.
  EXPECT_EQ(nlohmann::json::parse(banner.toString()), nlohmann::json::parse(R"({
    "bannerID": "42", "bannerName": "main", "bannerURL": "http://p.test/42", "bannerType": "2",
    "showTime": "5.000000", "showToday": "0", "isSameBannerType": "1"})"));
  // This byte cannot occur in UTF-8; the failure empties the text of the whole record instead of
  // throwing.
  banner.setBannerName(std::string("\xff"));
  EXPECT_EQ(banner.toString(), "") << "a text that is not UTF-8 cannot be written";
}

}  // namespace
}  // namespace tolvex::bannertest
