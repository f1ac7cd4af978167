#pragma once

#include <functional>
#include <optional>
#include <string>

#include <imgui.h>

#include "engine/Gui.h"

namespace sample::window {

// Draws the engine's interface with Dear ImGui: each pass's controls become
// ImGui widgets on one borderless window that covers the view, scaled from
// the engine's points to the view's pixels. ImGui decides which button a
// press and release land on; that button's tap goes back to the engine, which
// answers it in its next pass. Needs a current ImGui context whose font atlas
// is built; the GL side (the draw data to the screen) is the caller's.
class ImGuiRenderer final : public engine::Renderer {
 public:
  // The texture of an image by its name, or none.
  using TextureSource = std::function<std::optional<ImTextureID>(const std::string& image)>;
  using Tapper = std::function<void(engine::Point)>;

  ImGuiRenderer(TextureSource textures, Tapper tap);

  // The view's size in logical pixels and its device scale; applies from the next draw.
  void setViewport(float width, float height, float deviceScale);
  // Pixels per point at the last draw: the screen fits the view, top left.
  [[nodiscard]] float pixelsPerPoint() const { return pixelsPerPoint_; }

  void draw(const engine::GuiFrame& frame, engine::Size screen) override;

 private:
  void drawWidget(const engine::Widget& widget, int index);
  void drawLabel(const engine::Widget& widget, ImVec2 min, ImVec2 size);

  TextureSource textures_;
  Tapper tap_;
  float width_ = 0;
  float height_ = 0;
  float deviceScale_ = 1;
  float pixelsPerPoint_ = 1;
};

}  // namespace sample::window
