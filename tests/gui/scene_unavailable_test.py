#!/usr/bin/python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Standalone on an X server without a window manager, where the scene window cannot be
made: the options panel greys out the scene button and says why, and the button opens nothing.
The options panel's screenshot goes to the artifacts as editor-options-no-window-manager.png.

    scene_unavailable_test.py <Standalone program> <editor background JPEG> <artifact folder>
"""

import os
import shutil
import sys
import tempfile

from PIL import Image

from guitest import VirtualDisplay, fail, find_image, screenshot_until_found, window_geometry

program, background_path, artifacts = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(artifacts, exist_ok=True)
home = tempfile.mkdtemp(prefix="corvane-bare-")
with open(os.path.join(home, ".asoundrc"), "w") as f:
    f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")

EDITOR_SIZE = (556, 503)
NOTE = (282, 364, 518, 388)  # where the note stands in the editor: under the colour selector
background = Image.open(background_path).convert("RGB")


def bright_pixels(image, box):
    region = image.crop(box)
    return sum(1 for p in region.getdata() if min(p[:3]) > 200)


with VirtualDisplay(window_manager=False) as display:
    display.start([program], home=home)
    window_id = display.find_window("Corvane")
    display.settle(1.5)
    window = window_geometry(display, window_id)
    shot, (ex, ey) = screenshot_until_found(
        display, os.path.join(artifacts, "tmp-bare.png"),
        lambda shot: find_image(shot, window, background, range(10, 170, 8), range(4, 26, 4), (12, 140), 30,
                                "the editor's background"))

    display.click((ex + 537, ey + 14))  # the gear
    display.settle()
    shot = display.screenshot(os.path.join(artifacts, "tmp-bare.png"))
    editor = shot.crop((ex, ey, ex + EDITOR_SIZE[0], ey + EDITOR_SIZE[1]))
    editor.save(os.path.join(artifacts, "editor-options-no-window-manager.png"))
    ink = bright_pixels(editor, NOTE)
    if ink < 100:
        fail(f"the options panel does not say why the scene cannot open ({ink} bright pixels where the note goes)")

    display.click((ex + 377, ey + 184))  # the scene button: nothing may open
    display.settle(1.5)
    if display.is_window_shown("Nimbo Scene"):
        fail("a scene window opened on a display without a window manager")
    os.remove(os.path.join(artifacts, "tmp-bare.png"))

shutil.rmtree(home, ignore_errors=True)
print(f"no window manager: the options panel says why the scene cannot open ({ink} bright pixels); nothing opened")
