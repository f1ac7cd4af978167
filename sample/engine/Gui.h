#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Geometry.h"
#include "Resources.h"

namespace sample::engine {

// Where a control's text sits in its rectangle.
enum class TextAnchor {
  upperLeft,
  upperCenter,
  upperRight,
  middleLeft,
  middleCenter,
  middleRight,
  lowerLeft,
  lowerCenter,
  lowerRight,
};

struct Font {
  std::string name = "default";
  int size = 16;
};

// How a control looks. A font size of 0 takes the font's own size.
struct GuiStyle {
  enum class Look { plain, button, box };

  std::string name;
  Font font;
  int fontSize = 0;
  TextAnchor alignment = TextAnchor::upperLeft;
  Color textColor = colors::white;
  // What a renderer draws behind the text; copies of a skin's style keep it.
  Look look = Look::plain;

  [[nodiscard]] int effectiveFontSize() const { return fontSize > 0 ? fontSize : font.size; }
};

// The default styles; a game may change them, and the change lasts.
struct GuiSkin {
  GuiStyle button{"button", {}, 0, TextAnchor::middleCenter, colors::white, GuiStyle::Look::button};
  GuiStyle box{"box", {}, 0, TextAnchor::upperCenter, colors::white, GuiStyle::Look::box};
  GuiStyle label{"label", {}, 0, TextAnchor::upperLeft, colors::white, GuiStyle::Look::plain};
};

// One control of a frame, as the renderer draws it and a driver finds it.
struct Widget {
  enum class Kind { label, button, imageButton };

  Kind kind = Kind::label;
  Rect rect;
  std::string text;
  std::string image;  // the texture's name, for an image button
  GuiStyle style;
  // The interface's colours when the control was made.
  Color backgroundColor;
  Color contentColor;

  // What a driver calls it by: its text, or its image's name.
  [[nodiscard]] const std::string& caption() const { return text.empty() ? image : text; }
};

using GuiFrame = std::vector<Widget>;

// The immediate-mode interface: components make their controls every frame
// during the engine's interface pass; a button answers true in the pass that
// takes a tap inside it. The frame's controls are kept for the renderer and
// for drivers that tap by caption.
class Gui {
 public:
  GuiSkin& skin() { return skin_; }

  // Applied to the controls made after them, until changed.
  Color backgroundColor = colors::white;
  Color contentColor = colors::white;

  void label(const Rect& rect, const std::string& text, const GuiStyle& style);
  void label(const Rect& rect, const std::string& text) { label(rect, text, skin_.label); }
  bool button(const Rect& rect, const std::string& text, const GuiStyle& style);
  bool button(const Rect& rect, const std::string& text) { return button(rect, text, skin_.button); }
  bool button(const Rect& rect, const Texture& image, const GuiStyle& style);

  // A tap at the point, taken by the first button made there during the next pass.
  void tap(Point point) { pendingTap_ = point; }
  // The controls of the last finished pass.
  [[nodiscard]] const GuiFrame& lastFrame() const { return lastFrame_; }
  // Whether the last pass took its tap.
  [[nodiscard]] bool lastTapTaken() const { return lastTapTaken_; }

  // The engine's pass; a tap no button took is dropped.
  void beginPass();
  void endPass();

 private:
  bool addButton(Widget widget);

  GuiSkin skin_;
  GuiFrame frame_;
  GuiFrame lastFrame_;
  std::optional<Point> pendingTap_;
  std::optional<Point> passTap_;
  bool tapTaken_ = false;
  bool lastTapTaken_ = false;
};

// Draws a pass's controls on a screen of that size; the headless engine has none.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void draw(const GuiFrame& frame, Size screen) = 0;
};

}  // namespace sample::engine
