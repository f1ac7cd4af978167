/*
 * Checks how screen definitions written as JSON become rectangles. Most tests parse a few controls
 * with screenOf, hand them to a ScreenLayout together with a window size, safe area insets and two
 * optional lookups by control name, one for frame offsets and one for scroll positions, and
 * compare the placements with worked numbers. Where the window, an offset or a scroll position
 * changes, the test builds a new layout from the same definition.
 */
#include "tolvex/views/screen_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tolvex::views {
namespace {

using platform::Insets;
using platform::Point;
using platform::Rect;
using platform::Size;

// Wraps the array of controls in a set with one screen, so a test writes only the controls. Text
// that is not valid JSON throws from the parser and fails the test.
ScreenDefinition screenOf(const char* controls) {
  return parseDefinitionSet(nlohmann::json::parse(std::string(R"({"Screen": {"controls": )") + controls + "}}"))
      .at("Screen");
}

Rect windowFrameOf(const ScreenLayout& layout, const std::string& control) {
  const Placement* placed = layout.placement(control);
  // A control without a placement gives a rectangle that no test expects, so the comparison fails
  // instead of a null pointer being read.
  return placed ? placed->windowFrame : Rect{-1, -1, -1, -1};
}

TEST(ScreenDefinitionTest, AControlIsPlacedOneWayAndMalformedPlacementsAreLeftOut) {
  const ScreenDefinition screen = screenOf(R"([
    {"name": "panel", "fit": {"size": [420, 300]}},
    {"name": "sheet", "fit": {"size": ["100%", 240], "align": "bottom", "margin": 8}},
    {"name": "both", "frame": [0, 0, 10, 10], "fit": {"size": [10, 10]}},
    {"name": "badAlign", "fit": {"align": "left"}},
    {"name": "badMargin", "fit": {"margin": -1}},
    {"name": "badSize", "fit": {"size": [10]}},
    {"name": "list", "kind": "scroll", "content": ["100%", 500]},
    {"name": "badContent", "kind": "scroll", "content": ["100%", 500, 3]}])");
  ASSERT_NE(screen.control("panel"), nullptr);
  // Stops the test here when there is no fit, since the next lines reach into it.
  ASSERT_TRUE(screen.control("panel")->fit);
  // The panel names neither alignment nor margin, so these two are the defaults.
  EXPECT_EQ(screen.control("panel")->fit->align, Fit::Align::center);
  EXPECT_EQ(screen.control("panel")->fit->margin, 0);
  const ControlDefinition* sheet = screen.control("sheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->fit->align, Fit::Align::bottom);
  EXPECT_EQ(sheet->fit->margin, 8);
  // A percentage is kept as a share of the parent, 100% being 1, apart from fixed points such as
  // the 500 below.
  EXPECT_EQ(sheet->fit->size[0].share, 1);
  // Each is dropped by itself: one has both a frame and a fit, the others an unknown alignment, a
  // negative margin or the wrong number of sizes. The list, which stands among them, survives.
  for (const char* malformed : {"both", "badAlign", "badMargin", "badSize", "badContent"}) {
    EXPECT_EQ(screen.control(malformed), nullptr) << malformed;
  }
  ASSERT_NE(screen.control("list"), nullptr);
  EXPECT_TRUE(screen.control("list")->isScroll());
  EXPECT_EQ(screen.control("list")->content[1].points, 500);
}

// One row of the table below: fit is the JSON value put into the control, and the insets run top,
// left, bottom, right.
struct FitCase {
  const char* name;
  const char* fit;
  Size window;
  Insets safeArea;
  Rect expected;
};

class FitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTest, TakesWhatItAsksForOrWhatTheSafeAreaHasRoomFor) {
  const FitCase& fit = GetParam();
  const ScreenDefinition screen = screenOf((std::string(R"([{"name": "panel", "fit": )") + fit.fit + "}]").c_str());
  const ScreenLayout layout(screen, {fit.window, fit.safeArea, nullptr, nullptr});
  EXPECT_EQ(windowFrameOf(layout, "panel"), fit.expected);
  // No offset lookup is given, so the place by definition and the actual one must agree.
  EXPECT_EQ(layout.definedFrame("panel"), fit.expected);
}

// Centred: (1000 - 420) / 2 = 290 and (800 - 300) / 2 = 250. Shrunk: the margin of 12 on both
// sides leaves 300 - 24 = 276 by 200 - 24 = 176. Along the bottom: 390 - 240 = 150. Safe area: 800
// - 10 - 30 = 760 by 600 - 40 - 20 = 540, starting at 10, 40. A margin of 400 on each side exceeds
// both 600 and 300, so the size stops at 0, at the window's centre, rather than going negative.
INSTANTIATE_TEST_SUITE_P(
    Fits, FitTest,
    ::testing::Values(
        FitCase{"centredWithRoom", R"({"size": [420, 300], "margin": 12})", {1000, 800}, {}, {290, 250, 420, 300}},
        FitCase{"shrunkToTheWindow", R"({"size": [420, 300], "margin": 12})", {300, 200}, {}, {12, 12, 276, 176}},
        FitCase{"alongTheBottom", R"({"size": [560, 240], "align": "bottom"})", {844, 390}, {}, {142, 150, 560, 240}},
        FitCase{"alongTheTop", R"({"size": ["50%", 52], "align": "top"})", {800, 600}, {}, {200, 0, 400, 52}},
        FitCase{"sharesOfTheParent", R"({"size": ["85%", "76%"]})", {1000, 500}, {}, {75, 60, 850, 380}},
        FitCase{"insideTheSafeArea", R"({"size": ["100%", "100%"]})", {800, 600}, {40, 10, 20, 30}, {10, 40, 760, 540}},
        FitCase{"aMarginBeyondTheWindowLeavesNothing", R"({"size": [100, 100], "margin": 400})", {600, 300}, {},
                {300, 150, 0, 0}}),
    [](const ::testing::TestParamInfo<FitCase>& fitCase) { return std::string(fitCase.param.name); });

TEST(ScreenLayoutTest, AFitWithinAContainerKeepsToThePartOfItTheSafeAreaLeaves) {
  const ScreenDefinition screen = screenOf(R"([
    {"name": "strip", "frame": [0, 0, "100%", 100]},
    {"name": "inStrip", "parent": "strip", "fit": {"size": ["100%", "100%"]}}])");
  const ScreenLayout layout(screen, {{400, 800}, {44, 0, 0, 0}, nullptr, nullptr});
  // The strip covers 0 to 100 and the safe area starts at 44, which leaves 100 - 44 = 56 points.
  EXPECT_EQ(layout.placement("inStrip")->frame, (Rect{0, 44, 400, 56}));
}

TEST(ScreenLayoutTest, AScrollContainerLaysItsChildrenOutInItsContentAndScrollsWithinItsRange) {
  const ScreenDefinition screen = screenOf(R"([
    {"name": "panel", "frame": [100, 50, 300, 300]},
    {"name": "list", "kind": "scroll", "parent": "panel", "frame": [0, 0, "100%", "100%-60"], "content": ["100%", 400]},
    {"name": "last", "kind": "button", "parent": "list", "frame": [10, "100%-50", "100%-20", 40]},
    {"name": "close", "kind": "button", "parent": "panel", "frame": [10, "100%-50", "100%-20", 40]},
    {"name": "short", "kind": "scroll", "parent": "panel", "frame": [0, 0, 100, 100], "content": [50, 50]}])");
  // Captured by reference, so a new value takes effect with the next call of laidOut.
  Point asked{0, 0};
  const auto laidOut = [&] {
    return ScreenLayout(screen, {{800, 600}, {}, nullptr, [&](const std::string& name) {
                                   return name == "list" ? asked : Point{};
                                 }});
  };
  ScreenLayout layout = laidOut();
  EXPECT_EQ(layout.placement("list")->contentSize, (Size{300, 400}));
  // The list is 300 - 60 = 240 high and its content 400, so it scrolls by 160; the widths are
  // equal, so not sideways.
  EXPECT_EQ(layout.scrollRange("list"), (Size{0, 160}));
  // In the content's coordinates, out of sight below the container until scrolled.
  EXPECT_EQ(layout.placement("last")->frame, (Rect{10, 350, 280, 40}));
  // The panel's origin is added to the place in the content: 100 + 10 = 110 and 50 + 350 = 400.
  EXPECT_EQ(windowFrameOf(layout, "last"), (Rect{110, 400, 280, 40}));
  EXPECT_EQ(windowFrameOf(layout, "close"), (Rect{110, 300, 280, 40}));

  // Too far both ways: 30 is cut to 0 and 1000 to 160.
  asked = {30, 1000};
  layout = laidOut();
  EXPECT_EQ(layout.contentOffset("list"), (Point{0, 160})) << "as far as it goes";
  // The 160 scrolled come off the earlier 400.
  EXPECT_EQ(windowFrameOf(layout, "last"), (Rect{110, 240, 280, 40}));
  EXPECT_EQ(windowFrameOf(layout, "close"), (Rect{110, 300, 280, 40})) << "what is outside does not move";

  // Content smaller than its container fills it, and does not scroll.
  EXPECT_EQ(layout.placement("short")->contentSize, (Size{100, 100}));
  EXPECT_EQ(layout.scrollRange("short"), (Size{0, 0}));
}

TEST(ScreenLayoutTest, AFrameSetKeepsItsOffsetFromTheDefinitionsPlaceAsTheWindowChanges) {
  const ScreenDefinition screen = screenOf(R"([
    {"name": "strip", "frame": [0, "100%-100", "100%", 100]},
    {"name": "button", "parent": "strip", "frame": ["100%-44", 4, 40, 40]}])");
  // Holds differences from the defined place, not frames; that is why the strip can follow a
  // window of another size. A control without an entry stays where the definition puts it.
  std::map<std::string, Rect> offsets;
  const auto laidOut = [&](Size window) {
    return ScreenLayout(screen, {window, {}, [&](const std::string& name) -> std::optional<Rect> {
                                   const auto found = offsets.find(name);
                                   return found == offsets.end() ? std::nullopt : std::optional(found->second);
                                 }, nullptr});
  };
  // Set just below the bottom edge of a 400x800 window, then back where the definition has it.
  const Rect below{0, 800, 400, 100};
  // The definition has the strip at 800 - 100 = 700, so the stored offset is 100 down and 0 in the
  // rest.
  offsets["strip"] = offsetBetween(laidOut({400, 800}).definedFrame("strip"), below);
  EXPECT_EQ(laidOut({400, 800}).placement("strip")->frame, below);
  // The offset of 100 is still in force here; definedFrame must leave it out and give 700, or the
  // difference would not be zero.
  offsets["strip"] = offsetBetween(laidOut({400, 800}).definedFrame("strip"), Rect{0, 700, 400, 100});
  EXPECT_EQ(offsets["strip"], (Rect{0, 0, 0, 0}));

  // Turned: the strip rests on the new bottom edge, as wide as the window, its button inside it.
  const ScreenLayout turned = laidOut({800, 400});
  EXPECT_EQ(turned.placement("strip")->frame, (Rect{0, 300, 800, 100}));
  // The button follows its strip: 800 - 44 = 756 across and 300 + 4 = 304 down.
  EXPECT_EQ(windowFrameOf(turned, "button"), (Rect{756, 304, 40, 40}));
  // An offset is added part by part, width and height included.
  EXPECT_EQ(offsetBy(Rect{1, 2, 3, 4}, Rect{10, 20, 30, 40}), (Rect{11, 22, 33, 44}));
}

}  // namespace
}  // namespace tolvex::views
