/*
 * Records the controls of a pass and matches a single tap against its buttons as they are made.
 */
#include "Gui.h"

namespace sample::engine {

void Gui::beginPass() {
  frame_.clear();
  // Moving the tap here means one made during a pass waits for the next.
  passTap_ = pendingTap_;
  pendingTap_.reset();
  tapTaken_ = false;
}

void Gui::endPass() {
  lastFrame_ = std::move(frame_);
  frame_.clear();
  lastTapTaken_ = tapTaken_;
  passTap_.reset();
}

void Gui::label(const Rect& rect, const std::string& text, const GuiStyle& style) {
  frame_.push_back({Widget::Kind::label, rect, text, std::string(), style, backgroundColor, contentColor});
}

bool Gui::button(const Rect& rect, const std::string& text, const GuiStyle& style) {
  return addButton({Widget::Kind::button, rect, text, std::string(), style, backgroundColor, contentColor});
}

bool Gui::button(const Rect& rect, const Texture& image, const GuiStyle& style) {
  return addButton({Widget::Kind::imageButton, rect, std::string(), image.name, style, backgroundColor, contentColor});
}

// Where buttons overlap, the one made first takes the tap. The button is recorded whether tapped
// or not.
bool Gui::addButton(Widget widget) {
  const bool tapped = passTap_ && !tapTaken_ && widget.rect.contains(*passTap_);
  if (tapped) tapTaken_ = true;
  frame_.push_back(std::move(widget));
  return tapped;
}

}  // namespace sample::engine
