/*
 * Replays the engine's list of widgets as one ImGui frame. draw works out the scale from points to
 * pixels, opens a bare window over the whole view and hands each widget to drawWidget, which makes
 * a button of it or passes a label on to drawLabel. A click is reported through tap_ while the
 * frame is still being built. The frame ends as draw data in the ImGui context, for the caller to
 * put on the screen.
 */
#include "window/ImGuiRenderer.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace sample::window {
namespace {

using engine::Color;
namespace colors = engine::colors;
using engine::TextAnchor;

ImVec4 imColor(const Color& c) { return {c.r, c.g, c.b, c.a}; }

Color tinted(const Color& base, const Color& tint) {
  return {base.r * tint.r, base.g * tint.g, base.b * tint.b, base.a * tint.a};
}

// Colours stop at 1. Alpha is raised to at least 0.25, so that even a fully transparent button
// shows when hovered or pressed.
Color lighter(const Color& c, float by) {
  return {std::min(1.0F, c.r + by), std::min(1.0F, c.g + by), std::min(1.0F, c.b + by), std::max(c.a, 0.25F)};
}

// The weights add up to 1, so black gives 0 and white gives 1.
float luminance(const Color& c) { return 0.299F * c.r + 0.587F * c.g + 0.114F * c.b; }

// The fill a style's control has before the interface's background colour tints it.
Color baseFill(const engine::GuiStyle& style) {
  switch (style.look) {
    case engine::GuiStyle::Look::box:
      return {0.18F, 0.20F, 0.25F, 0.9F};
    case engine::GuiStyle::Look::button:
      return {0.30F, 0.34F, 0.42F, 1.0F};
    case engine::GuiStyle::Look::plain:
      break;
  }
  return colors::clear;
}

// A tint that would hide a caption on its own fill (black on black) is
// overruled, so that every control stays legible.
Color legibleOn(const Color& text, const Color& fill) {
  // A mostly transparent fill is left alone, since what shows behind the text is not known here.
  // On the untinted button fill, luminance about 0.34, mid grey text at 0.5 differs by only 0.16
  // and turns near white, while black differs by 0.34 and stays.
  if (fill.a < 0.5F || std::fabs(luminance(text) - luminance(fill)) >= 0.3F) return text;
  return luminance(fill) < 0.5F ? Color{0.95F, 0.95F, 0.95F, text.a} : Color{0.05F, 0.05F, 0.05F, text.a};
}

// Where the text sits, as ImGui's alignment: 0 left/top, 0.5 centre, 1 right/bottom.
ImVec2 alignmentOf(TextAnchor anchor) {
  // Relies on the anchors being numbered row by row, three to a row, from the top left. Index 5
  // gives column 2 and row 1, so {1, 0.5}: right, middle. The row needs the integer division.
  const auto index = static_cast<int>(anchor);
  return {static_cast<float>(index % 3) / 2, static_cast<float>(index / 3) / 2};
}

}  // namespace

ImGuiRenderer::ImGuiRenderer(TextureSource textures, Tapper tap)
    : textures_(std::move(textures)), tap_(std::move(tap)) {}

void ImGuiRenderer::setViewport(float width, float height, float deviceScale) {
  width_ = width;
  height_ = height;
  deviceScale_ = deviceScale;
}

void ImGuiRenderer::draw(const engine::GuiFrame& frame, engine::Size screen) {
  ImGuiIO& io = ImGui::GetIO();
  // Leaves before NewFrame, which must not run without a built font atlas; the previous draw data
  // and scale stay in place.
  if (!io.Fonts->IsBuilt() || width_ <= 0 || height_ <= 0) return;
  io.DisplaySize = {width_, height_};
  io.DisplayFramebufferScale = {deviceScale_, deviceScale_};
  // The smaller ratio keeps the whole screen visible. A screen of 810 by 1440 in a view of 405 by
  // 800 gives 0.5 and leaves 80 pixels free at the bottom.
  pixelsPerPoint_ = std::min(width_ / screen.width, height_ / screen.height);

  ImGui::NewFrame();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(io.DisplaySize);
  // No padding and no border, so the window adds no inset or edge of its own.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("panel", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoScrollWithMouse);
  // Keys navigate the panel from the start, before any click.
  if (ImGui::IsWindowAppearing()) ImGui::SetWindowFocus();
  for (std::size_t i = 0; i < frame.size(); ++i) drawWidget(frame[i], static_cast<int>(i));
  ImGui::End();
  ImGui::PopStyleVar(2);
  // Closes the frame and builds the draw data; nothing reaches OpenGL here.
  ImGui::Render();
}

void ImGuiRenderer::drawWidget(const engine::Widget& widget, int index) {
  const float scale = pixelsPerPoint_;
  const ImVec2 min{widget.rect.x * scale, widget.rect.y * scale};
  const ImVec2 size{widget.rect.width * scale, widget.rect.height * scale};
  ImFont* font = ImGui::GetFont();
  // Turns the wanted size into a factor of the loaded font: size 40 at scale 0.5 with a 48 pixel
  // font gives 20/48. It must come before drawLabel, which reads the resulting size back.
  ImGui::SetWindowFontScale(static_cast<float>(widget.style.effectiveFontSize()) * scale / font->FontSize);
  if (widget.kind == engine::Widget::Kind::label) {
    drawLabel(widget, min, size);
    return;
  }

  // The index keeps buttons with equal captions apart. ImGui matches a press to its release by
  // this ID across frames, so a widget should keep its place in the list between them.
  ImGui::PushID(index);
  ImGui::SetCursorScreenPos(min);
  const Color fill = tinted(baseFill(widget.style), widget.backgroundColor);
  bool clicked = false;
  if (widget.kind == engine::Widget::Kind::imageButton) {
    const auto texture = textures_ ? textures_(widget.image) : std::nullopt;
    if (texture) {
      clicked = ImGui::ImageButton(*texture, size, {0, 0}, {1, 1}, 0, {0, 0, 0, 0}, imColor(widget.contentColor));
    } else {
      // Without a texture the image's name serves as the caption, so the button can still be
      // clicked.
      clicked = ImGui::Button(widget.image.c_str(), size);
    }
  } else {
    const bool box = widget.style.look == engine::GuiStyle::Look::box;
    ImGui::PushStyleColor(ImGuiCol_Button, imColor(fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, imColor(lighter(fill, 0.12F)));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, imColor(lighter(fill, 0.25F)));
    ImGui::PushStyleColor(ImGuiCol_Text, imColor(legibleOn(tinted(widget.style.textColor, widget.contentColor), fill)));
    // A box (the selected look) has a light frame.
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4{0.92F, 0.92F, 0.92F, 1});
    // Scales with the view but stays at least 2 pixels wide: 4 at scale 1, still 2 at scale 0.25.
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, box ? std::max(2.0F, 4 * scale) : 0.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6 * scale);
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, alignmentOf(widget.style.alignment));
    clicked = ImGui::Button(widget.text.c_str(), size);
    // The counts must match the three style variables and five colours pushed above, or the styles
    // would leak into the next widget.
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(5);
  }
  ImGui::PopID();
  // Reports the widget's centre in the engine's points, not the pointer's position in pixels, so
  // scaling cannot move the tap off the widget.
  if (clicked && tap_) tap_(widget.rect.centre());
}

void ImGuiRenderer::drawLabel(const engine::Widget& widget, ImVec2 min, ImVec2 size) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImFont* font = ImGui::GetFont();
  const float fontSize = ImGui::GetFontSize();
  const ImVec2 max{min.x + size.x, min.y + size.y};
  const ImU32 colour = ImGui::GetColorU32(imColor(tinted(widget.style.textColor, widget.contentColor)));
  const ImVec2 align = alignmentOf(widget.style.alignment);
  const ImVec4 clip{min.x, min.y, max.x, max.y};

  // Line by line, each aligned on its own; the block as a whole aligned vertically.
  std::vector<std::string_view> lines;
  const std::string_view text = widget.text;
  // The bound includes size(), so an empty text gives one empty line and "a\n" gives "a" and an
  // empty one.
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const float blockHeight = fontSize * static_cast<float>(lines.size());
  // Two lines of 20 in a height of 100, centred, start 30 below the top. A block taller than its
  // rectangle gets a negative offset unless aligned to the top, and the clip cuts what sticks out.
  float y = min.y + (size.y - blockHeight) * align.y;
  for (const std::string_view line : lines) {
    // The views are not null-terminated, so the end is passed too. The width makes long lines
    // wrap, and the measured height includes the wrapped rows.
    const ImVec2 extent = font->CalcTextSizeA(fontSize, size.x, 0, line.data(), line.data() + line.size());
    // A line as wide as the rectangle or wider starts at the left edge, whatever its alignment.
    const float x = min.x + std::max(0.0F, size.x - extent.x) * align.x;
    list->AddText(font, fontSize, {x, y}, colour, line.data(), line.data() + line.size(), size.x, &clip);
    // Moves on by the measured height, so a wrapped line pushes the following ones down.
    y += extent.y;
  }
}

}  // namespace sample::window
