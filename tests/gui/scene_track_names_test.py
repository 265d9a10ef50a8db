#!/usr/bin/python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""The scene's track names in a real X server: off at first, turned on with "Show track names"
from the scene's right-click menu, then written beside each source in its colour, the host's
name for the first instance's track ("Lead vocal") and the object number "2" for the second,
whose track the host did not name. The screenshot goes to the artifacts as
scene-track-names.png.

    scene_track_names_test.py <scene_window_demo> <artifact folder>
"""

import os
import sys
import tempfile
import time

from guitest import VirtualDisplay, act_until, fail, near_colour, read_status, screenshot_until

demo, artifacts = sys.argv[1], sys.argv[2]
os.makedirs(artifacts, exist_ok=True)
work = tempfile.mkdtemp(prefix="corvane-names-")
status_file = os.path.join(work, "status")
quit_file = os.path.join(work, "quit")
RED, GREEN = (0xE0, 0x20, 0x20), (0x20, 0xC0, 0x40)


def ink_columns(shot, source, colour):
    """The columns in which the label area above and right of a source holds its colour."""
    x, y = source
    return sorted({px for px in range(x + 10, x + 180) for py in range(y - 25, y - 6)
                   if near_colour(shot.getpixel((px, py)), colour, tolerance=60)})


with VirtualDisplay() as display:
    app = display.start([demo, status_file, quit_file, "names"], home=work)
    display.find_window("Nimbo Scene")
    status = read_status(status_file, lambda s: "content" in s and s["content"][2] > 0 and "labels" in s)
    cx, cy, cw, ch = status["content"]
    if status["labels"][0] != 0:
        fail("the scene writes track names before the user asked for them")

    def at(pad_x, pad_y):
        return int(round(cx + pad_x * cw)), int(round(cy + pad_y * ch))

    first, second = at(0.25, 0.5), at(0.75, 0.3)
    display.run("xdotool", "mousemove", "20", "700")
    display.settle()
    shot = display.screenshot(os.path.join(work, "before.png"))
    if ink_columns(shot, first, RED) or ink_columns(shot, second, GREEN):
        fail("something is drawn where the labels go while they are off")

    # The menu's second item, by keyboard: its place depends on the look-and-feel's item height.
    x, y = at(0.2, 0.85)

    def pick_show_track_names():
        display.run("xdotool", "mousemove", str(x), str(y))
        time.sleep(0.3)
        display.run("xdotool", "click", "3")
        display.settle()
        display.screenshot(os.path.join(artifacts, "scene-track-names-menu.png"))
        display.run("xdotool", "key", "Down", "Down", "Return")

    act_until(pick_show_track_names, status_file, lambda s: s["labels"][0] == 1)

    display.run("xdotool", "mousemove", "20", "700")

    # "Lead vocal" runs across some 60 pixels at 13 px, "2" across fewer than 12; looked for
    # until drawn (a loaded machine may take a while to repaint).
    shot, _ = screenshot_until(display, os.path.join(artifacts, "scene-track-names.png"),
                               lambda shot: len(ink_columns(shot, first, RED)) > 1 and ink_columns(shot, second, GREEN))
    name, number = ink_columns(shot, first, RED), ink_columns(shot, second, GREEN)
    if not name or name[-1] - name[0] < 40:
        fail(f"no track name beside the first source: red in columns {name[:3]}...{name[-3:]}")
    if not number or number[-1] - number[0] > 14:
        fail(f"the second source's label is not its object number: green in columns {number}")

    open(quit_file, "w").close()
    app.wait(timeout=20)

print(f"scene track names: off at first; on from the menu, \"Lead vocal\" spans {name[-1] - name[0] + 1} px, "
      f"\"2\" spans {number[-1] - number[0] + 1} px")
