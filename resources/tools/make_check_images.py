#!/usr/bin/env python3
"""Draws the banner screen's check boxes, res.bundle/check_off.png and
check_on.png: a rounded square, and the same with a tick. Run from the
repository's root; only the standard library is needed."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_writer  # noqa: E402

SIZE = 48
INK = (255, 255, 255, 255)
FILL_ON = (38, 132, 255, 255)
CLEAR = (0, 0, 0, 0)
SHADE = (0, 0, 0, 96)


def inside_rounded(x, y, inset, radius):
    lo, hi = inset, SIZE - 1 - inset
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def near_tick(x, y):
    # Two strokes: down-right from (13, 25) to (21, 33), up-right to (35, 16).
    def distance(px, py, ax, ay, bx, by):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
        return ((px - ax - t * dx) ** 2 + (py - ay - t * dy) ** 2) ** 0.5
    return min(distance(x, y, 13, 25, 21, 33), distance(x, y, 21, 33, 35, 16)) <= 3.0


def pixel(x, y, ticked):
    if not inside_rounded(x, y, 2, 9):
        return CLEAR
    if not inside_rounded(x, y, 5, 6):
        return INK
    if ticked:
        return INK if near_tick(x, y) else FILL_ON
    return SHADE


def png(ticked):
    return png_writer.encode(SIZE, SIZE, lambda x, y: pixel(x, y, ticked))


if __name__ == "__main__":
    for name, ticked in (("check_off.png", False), ("check_on.png", True)):
        with open(f"resources/res.bundle/{name}", "wb") as out:
            out.write(png(ticked))
