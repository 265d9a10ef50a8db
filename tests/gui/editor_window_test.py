#!/usr/bin/python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Standalone build's editor in a real X server: screenshots of both views and both panels,
mouse drags on the two pads and on a knob, the scene window opened from the options panel, and
the parameters those gestures set, read back from the state the Standalone saves when it quits.

    editor_window_test.py <Standalone program> <editor background JPEG> <artifact folder>
"""

import glob
import os
import re
import struct
import sys
import tempfile
import time

from PIL import Image

from guitest import VirtualDisplay, fail, find_image, screenshot_until_found, window_geometry

program, background_path, artifacts = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(artifacts, exist_ok=True)
home = tempfile.mkdtemp(prefix="corvane-editor-")

# A silent sound device, so that the Standalone starts its audio (and with it prepareToPlay,
# which makes the scene window) on a machine without a sound card.
with open(os.path.join(home, ".asoundrc"), "w") as f:
    f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")

EDITOR_SIZE = (556, 503)


def find_editor(shot, window):
    """Where the editor's background sits on the screen: the logo strip matched pixel by pixel."""
    reference = Image.open(background_path).convert("RGB")
    ex, ey = find_image(shot, window, reference, range(10, 170, 8), range(4, 26, 4), (12, 140), 30,
                        "the editor's background")
    print(f"editor found at {ex}, {ey}")
    return ex, ey


def juce_base64_decode(text):
    """The framework's own base-64: "<size>.<characters>", six bits each, least significant first."""
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size, _, encoded = text.partition(".")
    value = 0
    for i, character in enumerate(encoded):
        value |= alphabet.index(character) << (6 * i)
    return value.to_bytes(int(size), "little")


def saved_parameters():
    settings = glob.glob(os.path.join(home, ".config", "*.settings")) + glob.glob(os.path.join(home, "**", "*.settings"), recursive=True)
    if not settings:
        fail("the Standalone saved no settings")
    text = open(settings[0], encoding="utf-8").read()
    match = re.search(r'name="filterState" val="([^"]+)"', text)
    if not match:
        fail("no saved plug-in state in " + settings[0])
    blob = juce_base64_decode(match.group(1))
    magic, length = struct.unpack("<II", blob[:8])
    if magic != 0x21324356:
        fail("the saved state is not a Corvane state")
    xml = blob[8:8 + length].decode("utf-8")
    return {key: float(value) for key, value in re.findall(r"<(\w+)>([^<]*)</\1>", xml) if key != "widgetColour"}


with VirtualDisplay() as display:
    app = display.start([program], home=home)
    window_id = display.find_window("Corvane")
    display.settle(1.0)

    # Keep the editor clear of where the scene window opens (100, 100, 535 x 320): that window
    # stays on top and would take the clicks meant for the editor.
    display.run("xdotool", "windowmove", window_id, "700", "60")
    display.settle(1.5)
    window = window_geometry(display, window_id)
    shot, (ex, ey) = screenshot_until_found(display, os.path.join(artifacts, "standalone-window.png"),
                                            lambda shot: find_editor(shot, window))

    def at(x, y):
        return ex + x, ey + y

    def capture(name):
        display.settle()
        image = display.screenshot(os.path.join(artifacts, "tmp-shot.png"))
        image.crop((ex, ey, ex + EDITOR_SIZE[0], ey + EDITOR_SIZE[1])).save(os.path.join(artifacts, name))
        os.remove(os.path.join(artifacts, "tmp-shot.png"))
        return image

    capture("editor-top-view.png")

    # Top view: from the centre of the disc to +90 degrees (right) at 2 m.
    display.drag(at(191, 217), at(4 + 0.73 * 375, 217.5))

    # The unwrapped view, then -90 degrees at +45 degrees of elevation.
    display.click(at(417, 56))
    capture("editor-unwrapped-view.png")
    display.drag(at(221, 219), at(29 + 0.25 * 385, 61 + 0.25 * 317))

    # The gain knob, dragged upwards.
    display.drag(at(519, 463), at(519, 423))

    # The options panel, and from it the shared scene window.
    display.click(at(537, 14))
    capture("editor-options.png")
    display.click(at(377, 184))
    display.find_window("Nimbo Scene", timeout=10)
    display.settle()
    display.screenshot(os.path.join(artifacts, "editor-with-scene-window.png"))
    display.click(at(377, 184))  # the same button closes it again (it is always on top)
    display.settle()
    if display.is_window_shown("Nimbo Scene"):
        fail("the scene button did not close the scene window")
    display.click(at(100, 200))  # an empty part of the panel hides it

    # The about panel, closed by a click on it.
    display.click(at(80, 14))
    capture("editor-about.png")
    display.click(at(60, 470))
    capture("editor-after-panels.png")

    # Quitting through the window's close button saves the plug-in's state.
    wx, wy, ww, wh = window
    display.click((wx + ww - 18, wy + 13))
    app.wait(timeout=20)

parameters = saved_parameters()
expected = {"Azi": (0.25, 0.004), "Ele": (0.75, 0.004), "Dist": (0.5, 0.01), "idxGUI": (1, 0)}
for key, (value, tolerance) in expected.items():
    if abs(parameters[key] - value) > tolerance:
        fail(f"{key} is {parameters[key]} after the gestures, expected {value}")
if not parameters["Gain"] > 0.9:
    fail(f"dragging the gain knob up left Gain at {parameters['Gain']}")

print("editor window: views, panels, pads, knob and scene window work;", parameters)
