#pragma once

#include <algorithm>
#include <ostream>

namespace tolvex::testing {

// A rectangle of a screen as a test measures it, in points, origin top left.
struct ScreenBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  [[nodiscard]] double right() const { return x + width; }
  [[nodiscard]] double bottom() const { return y + height; }
  // Within the other, but for `slack` points of rounding.
  [[nodiscard]] bool inside(const ScreenBox& other, double slack) const {
    return x >= other.x - slack && y >= other.y - slack && right() <= other.right() + slack &&
           bottom() <= other.bottom() + slack;
  }
  // What the two have in common; empty when nothing.
  [[nodiscard]] ScreenBox clippedTo(const ScreenBox& other) const {
    const double left = std::max(x, other.x);
    const double top = std::max(y, other.y);
    const double w = std::min(right(), other.right()) - left;
    const double h = std::min(bottom(), other.bottom()) - top;
    return w > 0 && h > 0 ? ScreenBox{left, top, w, h} : ScreenBox{};
  }
  // More than `slack` points across in common.
  [[nodiscard]] bool overlaps(const ScreenBox& other, double slack) const {
    const ScreenBox common = clippedTo(other);
    return common.width > slack && common.height > slack;
  }
};

inline std::ostream& operator<<(std::ostream& out, const ScreenBox& box) {
  return out << "[" << box.x << ", " << box.y << ", " << box.width << ", " << box.height << "]";
}

}  // namespace tolvex::testing
