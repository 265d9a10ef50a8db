#!/usr/bin/python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Standalone's editor on a screen at 200 % display scaling: it must be drawn from the
double-resolution artwork, pixel for pixel, not from the 1x artwork enlarged.

The framework takes a Linux desktop's scale from GNOME's scaling-factor setting, which it asks
gsettings for; a settings file in the run's own home sets it to 2.

    editor_hidpi_test.py <Standalone program> <artwork folder> <artifact folder>
"""

import os
import sys
import tempfile
import time

from PIL import Image, ImageChops, ImageStat

from guitest import VirtualDisplay, fail, find_image, screenshot_until_found, window_geometry

program, artwork, artifacts = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(artifacts, exist_ok=True)
home = tempfile.mkdtemp(prefix="corvane-hidpi-")
settings = os.path.join(home, ".config", "glib-2.0", "settings")
os.makedirs(settings)
with open(os.path.join(settings, "keyfile"), "w") as f:
    f.write("[org/gnome/desktop/interface]\nscaling-factor=uint32 2\n")
with open(os.path.join(home, ".asoundrc"), "w") as f:
    f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")

SCALE = 2
EDITOR = (556 * SCALE, 503 * SCALE)
background = Image.open(os.path.join(artwork, "GUI_top_2x.jpg")).convert("RGB")
background_1x = Image.open(os.path.join(artwork, "GUI_top.jpg")).convert("RGB")


def find_editor(shot, window):
    """Where the editor's background sits on the screen: the logo strip of the 2x artwork
    matched pixel by pixel."""
    return find_image(shot, window, background, range(20, 340, 12), range(8, 52, 6), (20, 260), 6,
                      "the 2x background")


def mean_difference(a, b):
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3


with VirtualDisplay(size="2560x1600x24") as display:
    display.start([program], home=home,
                  extra_env={"GSETTINGS_BACKEND": "keyfile", "XDG_CONFIG_HOME": os.path.join(home, ".config")})
    window_id = display.find_window("Corvane")
    display.settle(1.5)
    window = window_geometry(display, window_id)
    if window[2] < EDITOR[0]:
        fail(f"the window is {window[2]} pixels wide: the desktop's scale of 2 did not apply")

    shot, (ex, ey) = screenshot_until_found(display, os.path.join(artifacts, "standalone-window-2x.png"),
                                            lambda shot: find_editor(shot, window))

    editor = shot.crop((ex, ey, ex + EDITOR[0], ey + EDITOR[1]))
    editor.save(os.path.join(artifacts, "editor-top-view-2x.png"))

    def capture(name):
        display.settle()
        image = display.screenshot(os.path.join(artifacts, "tmp-shot-2x.png"))
        image.crop((ex, ey, ex + EDITOR[0], ey + EDITOR[1])).save(os.path.join(artifacts, name))
        os.remove(os.path.join(artifacts, "tmp-shot-2x.png"))

    # The panels, for people to look at: the mouse works in physical pixels.
    display.click((ex + 537 * SCALE, ey + 14 * SCALE))  # the gear
    capture("editor-options-2x.png")
    display.click((ex + 100 * SCALE, ey + 200 * SCALE))  # beside the options: hides them
    display.click((ex + 80 * SCALE, ey + 14 * SCALE))  # the logo strip
    capture("editor-about-2x.png")

# The title strip left of the gear holds no visible control: it must be the 2x artwork exactly,
# and clearly not the 1x artwork enlarged. The meter captions must be their 2x images over it.
strip = (0, 0, 1040, 54)
sharp = mean_difference(editor.crop(strip), background.crop(strip))
enlarged = mean_difference(editor.crop(strip), background_1x.resize(background.size, Image.BILINEAR).crop(strip))
if sharp > 0.5 or enlarged < 2.0:
    fail(f"the title strip differs from the 2x artwork by {sharp:.2f} and from the enlarged 1x one by {enlarged:.2f}")

for name, (x, y) in (("LR", (447, 385)), ("WYZX", (469, 385))):
    caption = Image.open(os.path.join(artwork, name + "_2x.png")).convert("RGBA")
    box = (x * SCALE, y * SCALE, x * SCALE + caption.width, y * SCALE + caption.height)
    expected = background.crop(box).convert("RGBA")
    expected.alpha_composite(caption)
    apart = mean_difference(editor.crop(box), expected.convert("RGB"))
    if apart > 1.0:
        fail(f"the {name} caption differs from its 2x image by {apart:.2f}")

print(f"editor at 200 %: drawn from the 2x artwork (title strip {sharp:.2f} from it, "
      f"{enlarged:.2f} from the 1x artwork enlarged); captions exact")
