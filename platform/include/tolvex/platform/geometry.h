#pragma once

namespace tolvex::platform {

// Points in the coordinates of a control's parent; the origin is top left.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

// The edges of the window that system bars or rounded corners cover.
struct Insets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  bool operator==(const Insets&) const = default;
};

// The orientation the screens are drawn in, numbered as on a phone.
enum class InterfaceOrientation { unknown = 0, portrait = 1, portraitUpsideDown = 2, landscapeRight = 3, landscapeLeft = 4 };

// How the device is held, numbered as on a phone.
enum class DeviceOrientation {
  unknown = 0,
  portrait = 1,
  portraitUpsideDown = 2,
  landscapeLeft = 3,
  landscapeRight = 4,
  faceUp = 5,
  faceDown = 6
};

[[nodiscard]] inline bool isPortrait(InterfaceOrientation orientation) {
  return orientation == InterfaceOrientation::portrait || orientation == InterfaceOrientation::portraitUpsideDown;
}

}  // namespace tolvex::platform
