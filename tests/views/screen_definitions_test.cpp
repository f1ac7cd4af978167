/*
 * Checks how JSON screen definitions become typed colours, styles, controls and screens. Colour
 * strings are tried one by one through a parameterised test, then a whole style, then a set of
 * screens whose controls are looked up by name. A malformed style value leaves its own field
 * empty, while the valid fields beside it are still read.
 */
#include "tolvex/views/screen_definitions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tolvex::views {
namespace {

// An empty color means the text must be refused. The name becomes part of the test's name, so it
// has to be unique and made of letters and digits.
struct ColorCase {
  const char* name;
  const char* text;
  std::optional<Color> color;
};

class ColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorTest, ReadsHexColoursAndRefusesTheRest) {
  const auto parsed = parseColor(GetParam().text);
  // Stops the test when the two disagree, so the expected colour is known to exist when it is
  // dereferenced below.
  ASSERT_EQ(parsed.has_value(), GetParam().color.has_value());
  if (parsed) {
    EXPECT_EQ(*parsed, *GetParam().color);
  }
}

// Six digits give an alpha of 1; eight carry it in the last pair, where 80 hex is 128 and so 128 /
// 255. The signed case matters because common number parsers would accept "+F" as 15.
INSTANTIATE_TEST_SUITE_P(
    Colors, ColorTest,
    ::testing::Values(ColorCase{"opaque", "#FF0080", Color{1, 0, 128 / 255.0, 1}},
                      ColorCase{"withAlpha", "#00000080", Color{0, 0, 0, 128 / 255.0}},
                      ColorCase{"lowerCase", "#ff8800", Color{1, 136 / 255.0, 0, 1}},
                      ColorCase{"noHash", "FF0080", std::nullopt}, ColorCase{"short", "#FFF", std::nullopt},
                      ColorCase{"notHex", "#GG0000", std::nullopt}, ColorCase{"signed", "#+F0000", std::nullopt},
                      ColorCase{"empty", "", std::nullopt}),
    [](const ::testing::TestParamInfo<ColorCase>& colorCase) { return std::string(colorCase.param.name); });

TEST(StyleTest, KeepsWhatIsWellFormedAndLeavesOutTheRest) {
  const Style style = parseStyle(nlohmann::json::parse(R"({
    "background": "#FFFFFF", "color": "blue", "fontSize": 15, "cornerRadius": -2,
    "alpha": 1.5, "align": "center", "bold": true, "shadow": "yes"})"));
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(style.background, (Color{1, 1, 1, 1}));
  EXPECT_FALSE(style.color);
  EXPECT_EQ(style.fontSize, 15);
  EXPECT_FALSE(style.cornerRadius);
  // 1.5 lies above the full opacity of 1, so the field stays empty instead of being clamped.
  EXPECT_FALSE(style.alpha);
  EXPECT_EQ(style.align, "center");
  EXPECT_TRUE(style.bold);
  EXPECT_FALSE(style.shadow);
}

TEST(StyleTest, ControlsAndScreensCarryTheirStyles) {
  const DefinitionSet set = parseDefinitionSet(nlohmann::json::parse(R"({
    "Panel": {"style": {"background": "#00000080"},
              "controls": [{"name": "card", "style": {"cornerRadius": 12, "shadow": true}},
                           {"name": "title", "kind": "label", "parent": "card", "style": "bold"}]}})"));
  const ScreenDefinition& screen = set.at("Panel");
  EXPECT_EQ(screen.style.background, (Color{0, 0, 0, 128 / 255.0}));
  const ControlDefinition* card = screen.control("card");
  // The lookup returns a pointer, so the test must stop here on null before reading the style.
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->style.cornerRadius, 12);
  EXPECT_TRUE(card->style.shadow);
  // A style that is no object leaves the control as its kind draws it.
  const ControlDefinition* title = screen.control("title");
  ASSERT_NE(title, nullptr);
  EXPECT_FALSE(title->style.bold);
}

}  // namespace
}  // namespace tolvex::views
