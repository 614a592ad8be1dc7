#!/usr/bin/env python3
"""The quick shelf's header buttons against the header, measured on the screen: finds the shelf
window ("暂存台") of the program with the given pid over AT-SPI, takes the screen of the X
display, and for each of the three header buttons compares its strongest pixel with the
header's background beside it (WCAG contrast). Writes the header's picture to PNG and prints
one line per button: its name, the contrast, the two colours.

  shelf_contrast.py PID PNG light|dark [MINIMUM]
      exits 1 when a button is under MINIMUM (default 3), 2 when the shelf is not on screen or
      its header is not drawn in the scheme named (a light or a dark background)
"""
import os
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402
from PIL import ImageGrab  # noqa: E402

BUTTONS = ["截取区域", "打开 Wrenmantle", "关闭"]


def luminance(rgb):
    def channel(value):
        v = value / 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = rgb[:3]
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    x, y = luminance(a), luminance(b)
    return (max(x, y) + 0.05) / (min(x, y) + 0.05)


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i), depth + 1)


def shelf_buttons(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            if window is None or window.get_name() != "暂存台":
                continue
            found = {}
            for node in walk(window):
                if node.get_role_name() == "push button" and node.get_name() in BUTTONS:
                    found.setdefault(node.get_name(), node.get_extents(Atspi.CoordType.SCREEN))
            return found
    return {}


def main():
    pid, output, scheme = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    minimum = float(sys.argv[4]) if len(sys.argv) > 4 else 3.0
    boxes = shelf_buttons(pid)
    missing = [name for name in BUTTONS if name not in boxes]
    if missing:
        print("no shelf buttons named %s" % ", ".join(missing))
        return 2
    screen = ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).convert("RGB")
    failed, drawn = False, set()
    for name in BUTTONS:
        box = boxes[name]
        # The header's own background, in the 8 points between this button and the one before.
        background = screen.getpixel((box.x - 4, box.y + box.height // 2))
        strongest, colour = 1.0, background
        for y in range(box.y, box.y + box.height):
            for x in range(box.x, box.x + box.width):
                pixel = screen.getpixel((x, y))
                value = contrast(pixel, background)
                if value > strongest:
                    strongest, colour = value, pixel
        print("%s\t%.2f:1\t#%02x%02x%02x on #%02x%02x%02x" % ((name, strongest) + colour + background))
        failed = failed or strongest < minimum
        drawn.add("dark" if luminance(background) < 0.2 else "light")
    first, last = boxes[BUTTONS[0]], boxes[BUTTONS[-1]]
    left = max(0, first.x - 330)
    screen.crop((left, first.y - 18, last.x + last.width + 18, first.y + first.height + 18)).save(output)
    if drawn != {scheme}:
        print("the header is drawn %s, not %s" % ("/".join(sorted(drawn)), scheme))
        return 2
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
