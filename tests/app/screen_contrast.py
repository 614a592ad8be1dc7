#!/usr/bin/env python3
"""How well controls of the running program read, measured on the screen: finds each object
over AT-SPI (by its window, role and name), takes the screen of the X display, and compares the
object's pixels with the colour behind them, the commonest colour of the object's box (WCAG
contrast). The contrast counted is the one that a glyph's core reaches, at least CORE pixels,
not a single pixel where antialiased strokes meet. Writes a picture of each object (with a
little of its surroundings) to FOLDER and prints one line per object: its label, the contrast,
the two colours.

  screen_contrast.py PID FOLDER light|dark TARGET...
      TARGET is LABEL=WINDOW|ROLE|NAME|MINIMUM: the title of its window exactly (every window so
      titled is searched, a sheet may carry its parent's title), the object's role,
      its name (a name ending in "*" matches every name that begins with the rest), and the
      least contrast it must reach (4.5 for text, 3 for symbols and controls). An optional fifth
      field SIDE+GAP measures instead the symbol that stands above the object, one no screen
      reader names: the SIDE × SIDE square centred over the object, GAP above its top.
      Exits 1 when an object is under its minimum, 2 when one is not on screen or the colours
      behind the objects are not of the scheme named (a light or a dark background).
"""
import collections
import os
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402
from atspi_history import application, walk  # noqa: E402


def luminance(rgb):
    def channel(value):
        v = value / 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = rgb[:3]
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    x, y = luminance(a), luminance(b)
    return (max(x, y) + 0.05) / (min(x, y) + 0.05)


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


def windows(app, title):
    """Every window of the application titled `title` (a sheet may carry its parent's title)."""
    found = []
    for i in range(app.get_child_count() if app is not None else 0):
        child = app.get_child_at_index(i)
        try:
            if child is not None and (child.get_name() or "") == title:
                found.append(child)
        except Exception:
            continue
    return found


def find(pid, window_title, role, name):
    """The screen box of the first showing object of that role and name in a window of that
    title."""
    for top in windows(application(pid), window_title):
        box = find_in(top, role, name)
        if box is not None:
            return box
    return None


def find_in(top, role, name):
    for _, node in walk(top):
        try:
            found = node.get_name() or ""
            if node.get_role_name() != role or not showing(node):
                continue
        except Exception:
            continue
        if found == name or (name.endswith("*") and found.startswith(name[:-1])):
            box = node.get_extents(Atspi.CoordType.SCREEN)
            if box.width > 0 and box.height > 0:
                return box
    return None


Box = collections.namedtuple("Box", "x y width height")


# How many pixels of an object must reach a contrast for it to count: a glyph's core, not a
# stray pixel where antialiased strokes meet.
CORE = 9


def measure(screen, box):
    """(contrast, pixel, background) of the pixels inside `box`: the contrast that at least CORE
    of them reach against the commonest colour of the box."""
    right = min(box.x + box.width, screen.width)
    bottom = min(box.y + box.height, screen.height)
    pixels = [screen.getpixel((x, y)) for y in range(max(box.y, 0), bottom)
              for x in range(max(box.x, 0), right)]
    background = collections.Counter(pixels).most_common(1)[0][0]
    ranked = sorted(((contrast(pixel, background), pixel) for pixel in pixels), reverse=True)
    value, colour = ranked[min(CORE, len(ranked)) - 1]
    return value, colour, background


def main():
    from PIL import ImageGrab

    pid, folder, scheme = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    targets = []
    for argument in sys.argv[4:]:
        label, spec = argument.split("=", 1)
        window_title, role, name, minimum, *above = spec.split("|")
        targets.append((label, window_title, role, name, float(minimum), above))
    boxes = {}
    for label, window_title, role, name, _, above in targets:
        box = find(pid, window_title, role, name)
        if box is None:
            print("%s: no %s named %r in the window %r on screen" % (label, role, name, window_title))
            return 2
        if above:
            side, gap = (int(part) for part in above[0].split("+"))
            box = Box(box.x + (box.width - side) // 2, box.y - gap - side, side, side)
        boxes[label] = box
    screen = ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).convert("RGB")
    failed, drawn = False, set()
    for label, _, _, _, minimum, _ in targets:
        box = boxes[label]
        value, colour, background = measure(screen, box)
        print("%s\t%.2f:1\t#%02x%02x%02x on #%02x%02x%02x" % ((label, value) + colour + background))
        failed = failed or value < minimum
        drawn.add("dark" if luminance(background) < 0.2 else "light")
        # At least 200 × 100, so that a small button shows with what lies around it.
        across = max(box.width + 48, 200) // 2
        down = max(box.height + 48, 100) // 2
        middle = (box.x + box.width // 2, box.y + box.height // 2)
        screen.crop((max(0, middle[0] - across), max(0, middle[1] - down),
                     min(screen.width, middle[0] + across),
                     min(screen.height, middle[1] + down))).save(
            os.path.join(folder, "%s-%s.png" % (label, scheme)))
    if drawn != {scheme}:
        print("the backgrounds are %s, not %s" % ("/".join(sorted(drawn)), scheme))
        return 2
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
