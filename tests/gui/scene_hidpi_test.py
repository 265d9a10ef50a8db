#!/usr/bin/python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Standalone's scene window at 100 % and at 200 % display scaling: its right-click menu
opens at the pointer, also from the right half of the display (where the framework, given only
a point, opens a menu towards the wider side, to the left). Screenshots of the menu and of the
remote-control panel at each scale go to the artifacts.

The framework scales only a standalone application's windows on Linux, taking the scale from
GNOME's scaling-factor setting, which it asks gsettings for; a settings file in the run's own
home sets it.

    scene_hidpi_test.py <Standalone program> <artwork folder> <artifact folder>
"""

import os
import shutil
import sys
import tempfile
import time

from PIL import Image, ImageChops

from guitest import VirtualDisplay, fail, find_image, screenshot_until_found, window_geometry

program, artwork, artifacts = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(artifacts, exist_ok=True)

PANEL_BACKGROUND = (0x20, 0x24, 0x28)


def changed_area(before, after, left):
    """The bounding box of what changed right of x = left (the editor is left of it)."""
    box = ImageChops.difference(before.crop((left, 0, before.width, before.height)),
                                after.crop((left, 0, after.width, after.height))).getbbox()
    if box is None:
        return None
    return box[0] + left, box[1], box[2] + left, box[3]


def run_at(scale):
    home = tempfile.mkdtemp(prefix=f"corvane-scene-{scale}x-")
    settings = os.path.join(home, ".config", "glib-2.0", "settings")
    os.makedirs(settings)
    with open(os.path.join(settings, "keyfile"), "w") as f:
        f.write(f"[org/gnome/desktop/interface]\nscaling-factor=uint32 {scale}\n")
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
    suffix = "" if scale == 1 else f"_{scale}x"
    background = Image.open(os.path.join(artwork, f"GUI_top{suffix}.jpg")).convert("RGB")

    # A display twice the usual size at both scales, so that the scene window can be put in its
    # right half, clear of the editor.
    with VirtualDisplay(size="2560x1600x24") as display:
        display.start([program], home=home,
                      extra_env={"GSETTINGS_BACKEND": "keyfile", "XDG_CONFIG_HOME": os.path.join(home, ".config")})
        editor_id = display.find_window("Corvane")
        display.settle(1.5)
        display.run("xdotool", "windowmove", editor_id, "40", "40")
        display.settle(1.0)
        window = window_geometry(display, editor_id)
        if scale > 1 and window[2] < 556 * scale:
            fail(f"the window is {window[2]} pixels wide: the desktop's scale of {scale} did not apply")
        shot, (ex, ey) = screenshot_until_found(
            display, os.path.join(artifacts, "tmp-scene.png"),
            lambda shot: find_image(shot, window, background, range(20, 170 * scale, 6 * scale),
                                    range(4 * scale, 26 * scale, 3 * scale), (20, 140 * scale), 12,
                                    "the editor's background"))

        # The gear, then the scene button of the options panel.
        display.click((ex + 537 * scale, ey + 14 * scale))
        display.click((ex + 377 * scale, ey + 184 * scale))
        scene_id = display.find_window("Nimbo Scene", timeout=10)
        display.run("xdotool", "windowmove", scene_id, "1400", "820")
        display.settle(1.0)
        sx, sy, sw, sh = window_geometry(display, scene_id)
        if sx < 1300:
            fail(f"the scene window did not move to the right half: {sx, sy, sw, sh}")
        right_of_editor = window[0] + window[2] + 10

        # A right-click in the right half of the display, clear of the source in the middle.
        px, py = sx + int(0.3 * sw), sy + int(0.6 * sh)
        display.run("xdotool", "mousemove", str(px), str(py))
        display.settle(0.6)
        before = display.screenshot(os.path.join(artifacts, "tmp-scene.png"))
        menu = None
        for _ in range(3):
            display.run("xdotool", "click", "3")
            # Until it has been drawn whole: the same area in two screenshots running.
            deadline, seen = time.time() + 6, None
            while time.time() < deadline:
                display.settle(0.3)
                after = display.screenshot(os.path.join(artifacts, f"scene-menu-{scale}x.png"))
                area = changed_area(before, after, right_of_editor)
                if area is not None and area == seen:
                    menu = area
                    break
                seen = area
            if menu is not None:
                break
        if menu is None:
            fail(f"at {scale}x no menu opened")
        # Drawn with its top left corner at the pointer (one logical pixel below it).
        if abs(menu[0] - px) > 3 * scale or not 0 <= menu[1] - py <= 3 * scale:
            fail(f"at {scale}x the menu opened at {menu[0]}, {menu[1]}; the pointer was at {px}, {py}")

        # Its first item (of two) opens the remote-control panel over the scene: looked for until
        # it shows (a loaded machine may take a while), the click given again while the menu
        # is still there.
        def panel_shown():
            shot = display.screenshot(os.path.join(artifacts, "tmp-scene.png"))
            panel = changed_area(before, shot, right_of_editor)
            shown = panel is not None and shot.getpixel((panel[2] - 8 * scale, (panel[1] + panel[3]) // 2)) == PANEL_BACKGROUND
            return shot, panel, shown

        shown = False
        for _ in range(3):
            display.click(((menu[0] + menu[2]) // 2, (3 * menu[1] + menu[3]) // 4))
            deadline = time.time() + 6
            while not shown and time.time() < deadline:
                display.settle(0.3)
                shot, panel, shown = panel_shown()
            if shown:
                break
        if not shown:
            fail(f"at {scale}x the remote-control panel did not open: {panel}")
        shot.crop(panel).save(os.path.join(artifacts, f"remote-control-panel-{scale}x.png"))
        os.remove(os.path.join(artifacts, "tmp-scene.png"))

    shutil.rmtree(home, ignore_errors=True)
    return (px, py), menu


for scale in (1, 2):
    pointer, menu = run_at(scale)
    print(f"{scale}x: right-click at {pointer}, menu at {menu[:2]}")
