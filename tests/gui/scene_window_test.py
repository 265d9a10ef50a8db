#!/usr/bin/python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the shared scene window in a real X server: the window's translucent background, two
instances drawn in their colours, and dragging one with the mouse changes that instance's
Azimuth and Elevation.

    scene_window_test.py <scene_window_demo> <artifact folder>
"""

import os
import sys
import tempfile

from guitest import VirtualDisplay, fail, near_colour, read_status

demo, artifacts = sys.argv[1], sys.argv[2]
os.makedirs(artifacts, exist_ok=True)
work = tempfile.mkdtemp(prefix="corvane-scene-")
status_file = os.path.join(work, "status")
quit_file = os.path.join(work, "quit")

with VirtualDisplay() as display:
    app = display.start([demo, status_file, quit_file], home=work)
    display.find_window("Nimbo Scene")
    status = read_status(status_file, lambda s: "content" in s and "background" in s)
    cx, cy, cw, ch = status["content"]

    # White at alpha 0x19 behind the pad, read back from the window's pixels. Where the desktop
    # cannot show translucent windows (the framework's Linux build without XRender: this one)
    # the framework makes every window's background opaque, and only white is left to check.
    background, translucent = status["background"]
    expected = 0x19FFFFFF if translucent else 0xFFFFFFFF
    if background != expected:
        fail(f"the window's background is {background:08X}, expected {expected:08X}")
    if not translucent:
        print("scene window: this desktop shows no translucent windows; background checked as opaque white")

    def at(pad_x, pad_y):
        return int(round(cx + pad_x * cw)), int(round(cy + pad_y * ch))

    display.settle()
    shot = display.screenshot(os.path.join(artifacts, "scene-window.png"))

    # Each source is drawn in its own colour at its place: first at azimuth 0.25 on the horizon,
    # second at 0.75 and elevation 0.7.
    for name, place, colour in (("first", at(0.25, 0.5), (0xE0, 0x20, 0x20)), ("second", at(0.75, 0.3), (0x20, 0xC0, 0x40))):
        x, y = place
        pixels = [shot.getpixel((x + dx, y + dy)) for dx in (-3, 3) for dy in (-3, 3)]
        if not any(near_colour(p, colour) for p in pixels):
            fail(f"the {name} source is not drawn at {place}: {pixels}")

    # Drag the first source to azimuth 0.4, elevation 0.8.
    display.drag(at(0.25, 0.5), at(0.4, 0.2))
    status = read_status(status_file, lambda s: abs(s["instance0"][0] - 0.4) < 0.01)
    azimuth, elevation = status["instance0"]
    if abs(azimuth - 0.4) > 0.01 or abs(elevation - 0.8) > 0.01:
        fail(f"dragging gave azimuth {azimuth}, elevation {elevation}; expected 0.4, 0.8")
    if any(abs(a - b) > 1e-4 for a, b in zip(status["instance1"], (0.75, 0.7))):
        fail(f"the other instance moved: {status['instance1']}")

    display.settle()
    display.screenshot(os.path.join(artifacts, "scene-window-after-drag.png"))
    open(quit_file, "w").close()
    app.wait(timeout=20)

print("scene window: both sources drawn, drag reached the instance's parameters")
