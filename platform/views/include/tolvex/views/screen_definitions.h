#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolvex/platform/geometry.h"

namespace tolvex::views {

// One coordinate of a layout: a share of the parent's size plus points, as
// written in a definition: 12, "50%", "100%-44".
struct Length {
  double share = 0;
  double points = 0;
  [[nodiscard]] double of(double parentSize) const { return share * parentSize + points; }
};

// A colour as written "#RRGGBB" or "#RRGGBBAA"; channels from 0 to 1.
struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  bool operator==(const Color&) const = default;
};

// How a drawn host paints a control or a screen's own view; what is left out
// keeps the host's look for the control's kind. The headless host ignores it.
struct Style {
  std::optional<Color> background;
  std::optional<Color> color;  // of the text
  std::optional<double> fontSize;
  std::optional<double> cornerRadius;
  // 0 transparent to 1 opaque, the control and what lies in it.
  std::optional<double> alpha;
  // "left", "center" or "right".
  std::string align;
  bool bold = false;
  // A soft shadow beneath, for a panel that floats over the game.
  bool shadow = false;
};

// A control placed by the room there is instead of by a frame: its size is
// the one asked for (of the parent's size) or less, so that it fits inside
// the parent and the window's safe area with the margin around it, and it
// lies centred there, or along the area's top or bottom edge.
struct Fit {
  enum class Align { center, top, bottom };
  std::array<Length, 2> size{Length{1, 0}, Length{1, 0}};
  Align align = Align::center;
  double margin = 0;
};

// A control of a screen definition. Frames are in the parent's coordinates;
// no parent is the screen's own view; a scroll container's children lie in
// its content.
struct ControlDefinition {
  std::string name;
  // "view", "scroll", "web", "button", "label", "text" or "image".
  std::string kind = "view";
  std::string parent;
  std::array<Length, 4> frame{Length{}, Length{}, Length{1, 0}, Length{1, 0}};
  // Placed by the room there is, instead of by the frame.
  std::optional<Fit> fit;
  // A scroll container's content, of the container's own size: what its
  // children are laid out in, and what it scrolls over when larger.
  std::array<Length, 2> content{Length{1, 0}, Length{1, 0}};
  // What a button sends when pressed, and the tag it sends with it.
  std::string action;
  int tag = 0;
  std::string image;
  std::string text;
  bool hidden = false;
  Style style;

  [[nodiscard]] bool isScroll() const { return kind == "scroll"; }
};

// A screen of a definition set: its controls, parents before children, and
// the actions it offers (those of its buttons and the screen's own).
struct ScreenDefinition {
  std::vector<ControlDefinition> controls;
  // The screen's own view: clear unless it says otherwise.
  Style style;
  std::vector<std::string> actions;

  [[nodiscard]] const ControlDefinition* control(const std::string& name) const;
};

using DefinitionSet = std::map<std::string, ScreenDefinition>;

// The definition set "<name>.json" in the resources folder, as one JSON
// object: identifier -> {"controls": [...], "actions": [...]}. A control is
// a name, or {"name", "kind", "parent", "frame": [x, y, width, height] or
// "fit": {"size": [width, height], "align": "center", "top" or "bottom",
// "margin"}, "content": [width, height] (a scroll container's), "action",
// "tag", "image", "text", "hidden", "style"}; a style (of a control, or the
// screen's own beside "controls") is {"background", "color", "fontSize",
// "cornerRadius", "alpha", "align", "bold", "shadow"}. None when the file is
// missing or is no such object; entries that are malformed (a control with
// both a frame and a fit among them) are left out, and so are the members of
// a style that are.
std::optional<DefinitionSet> loadDefinitionSet(const std::filesystem::path& resourcesDir, const std::string& name);
DefinitionSet parseDefinitionSet(const nlohmann::json& set);
// What keeps the definition set from giving a screen of that identifier, in
// words ("\"Views.json\" cannot be read in \"/opt/tolvex/share\""); empty when
// nothing does.
std::string whyNoScreen(const std::filesystem::path& resourcesDir, const std::string& set,
                        const std::string& identifier);

Style parseStyle(const nlohmann::json& style);
std::optional<Color> parseColor(const std::string& text);

// A length as written: a number of points, or "N%" with an optional "+P" or "-P".
std::optional<Length> parseLength(const nlohmann::json& value);

}  // namespace tolvex::views
