/*
 * Computes where each control of a screen lies, in a single pass made by the constructor; the
 * other methods only look up what it stored. The pass relies on parents coming before children,
 * because a child needs its parent's finished size, window position and scroll offset. The
 * callbacks of the input are used during that pass alone, so a new window size, scroll position or
 * set frame needs a new layout. The layout points into the screen definition, which has to outlive
 * it.
 */
#include "tolvex/views/screen_layout.h"

#include <algorithm>

namespace tolvex::views {
namespace {

using platform::Point;
using platform::Rect;
using platform::Size;

// Rectangles that only touch count as apart and give a zero rectangle, which the constructor reads
// as no overlap.
Rect intersection(const Rect& a, const Rect& b) {
  const double left = std::max(a.x, b.x);
  const double top = std::max(a.y, b.y);
  const double right = std::min(a.x + a.width, b.x + b.width);
  const double bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

// The margin stops at half the size, so the result never turns inside out: a width of 30 with a
// margin of 20 gives 15 on each side and a width of 0.
Rect inset(const Rect& rect, double margin) {
  const double dx = std::min(margin, rect.width / 2);
  const double dy = std::min(margin, rect.height / 2);
  return {rect.x + dx, rect.y + dy, rect.width - 2 * dx, rect.height - 2 * dy};
}

Rect framed(const ControlDefinition& control, const Size& parent) {
  const auto& frame = control.frame;
  return {frame[0].of(parent.width), frame[1].of(parent.height), frame[2].of(parent.width),
          frame[3].of(parent.height)};
}

// The size asked for, or what the area has room for; centred across it, and
// along it as the alignment says.
Rect fitted(const Fit& fit, const Size& parent, const Rect& area) {
  // Shares are of the parent, limits are of the room. In a parent and area 400 wide with a margin
  // of 16 the room is 368, so "100%" asks for 400, gets 368 and lies at x 16.
  const Rect room = inset(area, fit.margin);
  const double width = std::clamp(fit.size[0].of(parent.width), 0.0, room.width);
  const double height = std::clamp(fit.size[1].of(parent.height), 0.0, room.height);
  double y = room.y + (room.height - height) / 2;
  if (fit.align == Fit::Align::top) y = room.y;
  if (fit.align == Fit::Align::bottom) y = room.y + room.height - height;
  return {room.x + (room.width - width) / 2, y, width, height};
}

}  // namespace

// The inverse of offsetBy: a control defined 100 wide and set to 120 keeps an offset of 20, and is
// 170 wide once its definition comes to 150.
Rect offsetBetween(const Rect& defined, const Rect& frame) {
  return {frame.x - defined.x, frame.y - defined.y, frame.width - defined.width, frame.height - defined.height};
}

Rect offsetBy(const Rect& defined, const Rect& offset) {
  return {defined.x + offset.x, defined.y + offset.y, defined.width + offset.width, defined.height + offset.height};
}

ScreenLayout::ScreenLayout(const ScreenDefinition& screen, const LayoutInput& input) {
  const platform::Insets& safe = input.safeArea;
  const Rect safeArea{safe.left, safe.top, std::max(0.0, input.view.width - safe.left - safe.right),
                      std::max(0.0, input.view.height - safe.top - safe.bottom)};
  controls_.reserve(screen.controls.size());
  for (const ControlDefinition& control : screen.controls) {
    // A named parent that has not been laid out yet is treated like none, and the control lands in
    // the screen's own view. parseDefinitionSet lets no such control through.
    const Laid* parent = control.parent.empty() ? nullptr : find(control.parent);
    const Size parentSize = parent ? parent->placement.contentSize : input.view;
    // Where the parent's coordinates begin in the window: a scroll
    // container's content moves as it scrolls.
    Point origin;
    if (parent) {
      // A container at window y 100 scrolled by 40 gives an origin of 60, so a child at y 50 in
      // its content shows at window y 110.
      origin = {parent->placement.windowFrame.x - parent->offset.x, parent->placement.windowFrame.y - parent->offset.y};
    }
    Laid laid{&control, {}, {}, {}};
    if (control.fit) {
      // Within the safe area, but not within content that scrolls under it.
      Rect area{0, 0, parentSize.width, parentSize.height};
      if (!parent || !parent->definition->isScroll()) {
        // The safe area is in window coordinates and has to be moved into the parent's: a safe top
        // of 47 under a parent starting at 20 becomes 27.
        const Rect safeHere = intersection(area, {safeArea.x - origin.x, safeArea.y - origin.y, safeArea.width,
                                                  safeArea.height});
        // A parent wholly outside the safe area leaves no overlap; its full size then serves, so
        // that the control does not shrink to nothing.
        if (safeHere.width > 0 && safeHere.height > 0) area = safeHere;
      }
      laid.defined = fitted(*control.fit, parentSize, area);
    } else {
      laid.defined = framed(control, parentSize);
    }
    Placement& placed = laid.placement;
    const auto offset = input.frameOffset ? input.frameOffset(control.name) : std::nullopt;
    // `defined` stays untouched for definedFrame, while children are laid out in the moved and
    // resized frame.
    placed.frame = offset ? offsetBy(laid.defined, *offset) : laid.defined;
    placed.windowFrame = {origin.x + placed.frame.x, origin.y + placed.frame.y, placed.frame.width,
                          placed.frame.height};
    placed.contentSize = {placed.frame.width, placed.frame.height};
    if (control.isScroll()) {
      // Kept apart because contentSize is about to become the content's size, and the scroll
      // limits below need both. A container of 320 by 480 with content ["100%", 900] can scroll
      // 420 down, so an asked offset of 500 becomes 420.
      const Size viewport = placed.contentSize;
      // Content narrower or lower than the container still fills it.
      placed.contentSize = {std::max(viewport.width, control.content[0].of(viewport.width)),
                            std::max(viewport.height, control.content[1].of(viewport.height))};
      const Point asked = input.contentOffset ? input.contentOffset(control.name) : Point{};
      laid.offset = {std::clamp(asked.x, 0.0, std::max(0.0, placed.contentSize.width - viewport.width)),
                     std::clamp(asked.y, 0.0, std::max(0.0, placed.contentSize.height - viewport.height))};
    }
    controls_.push_back(laid);
  }
}

// While the constructor runs, this sees only the controls laid out so far.
const ScreenLayout::Laid* ScreenLayout::find(const std::string& control) const {
  const auto found =
      std::find_if(controls_.begin(), controls_.end(), [&](const Laid& laid) { return laid.definition->name == control; });
  return found == controls_.end() ? nullptr : &*found;
}

// The pointer leads into this layout and is good only as long as it lives.
const Placement* ScreenLayout::placement(const std::string& control) const {
  const Laid* laid = find(control);
  return laid ? &laid->placement : nullptr;
}

// An unknown name gives a zero rectangle, which a real control may have too; placement() tells
// them apart.
Rect ScreenLayout::definedFrame(const std::string& control) const {
  const Laid* laid = find(control);
  return laid ? laid->defined : Rect{};
}

Point ScreenLayout::contentOffset(const std::string& control) const {
  const Laid* laid = find(control);
  return laid ? laid->offset : Point{};
}

// Zero for a control that does not scroll, since its content size is its own size.
Size ScreenLayout::scrollRange(const std::string& control) const {
  const Laid* laid = find(control);
  if (!laid) return {};
  const Placement& placed = laid->placement;
  return {std::max(0.0, placed.contentSize.width - placed.frame.width),
          std::max(0.0, placed.contentSize.height - placed.frame.height)};
}

}  // namespace tolvex::views
