#!/usr/bin/env python3
"""Draws the logo screen's images, res.bundle/logo_portrait.png and
logo_landscape.png: the publisher's mark (a ring around a bold T) on a
deep blue field, centred. Run from the repository's root; only the
standard library is needed."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_writer  # noqa: E402

FIELD_TOP = (12, 28, 64)
FIELD_BOTTOM = (28, 72, 140)
MARK = (255, 255, 255, 255)
ACCENT = (255, 196, 64, 255)


def field(y, height):
    t = y / max(1, height - 1)
    return tuple(round(a + (b - a) * t) for a, b in zip(FIELD_TOP, FIELD_BOTTOM)) + (255,)


def mark(dx, dy, unit):
    """The mark around its centre, in units of a tenth of its radius."""
    r = (dx * dx + dy * dy) ** 0.5 / unit
    if 8.6 <= r <= 10:
        return MARK
    bar = -5.2 <= dy / unit <= -2.8 and abs(dx / unit) <= 5.2
    stem = -2.8 <= dy / unit <= 5.6 and abs(dx / unit) <= 1.3
    if bar or stem:
        return MARK
    dot = ((dx / unit - 4.2) ** 2 + (dy / unit - 4.4) ** 2) ** 0.5 <= 1.2
    return ACCENT if dot else None


def logo(width, height):
    unit = min(width, height) * 0.28 / 10
    cx, cy = width / 2, height / 2

    def pixel(x, y):
        drawn = mark(x - cx, y - cy, unit)
        return drawn if drawn else field(y, height)

    return png_writer.encode(width, height, pixel)


if __name__ == "__main__":
    for name, size in (("logo_portrait.png", (360, 780)), ("logo_landscape.png", (780, 360))):
        with open(f"resources/res.bundle/{name}", "wb") as out:
            out.write(logo(*size))
