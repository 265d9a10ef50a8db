#!/usr/bin/python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""The scene window looks the same whether or not an editor was opened in the process first:
its title bar, a source's tooltip, the right-click menu and the remote-control panel, in the
editors' look and the embedded Roboto. Two runs of the demo, one opening an editor before the
scene window is made, are compared screenshot by screenshot; the pairs go to the artifacts as
scene-look-<what>.png (without an editor on the left, with one on the right).

    scene_look_test.py <remote_control_demo> <artifact folder>
"""

import os
import shutil
import sys
import tempfile
import time

from PIL import Image, ImageChops, ImageStat

from guitest import VirtualDisplay, act_until, fail, read_status

demo, artifacts = sys.argv[1], sys.argv[2]
os.makedirs(artifacts, exist_ok=True)
STEPS = ("window", "tooltip", "menu", "panel")


def run(with_editor):
    work = tempfile.mkdtemp(prefix="corvane-look-")
    status_file = os.path.join(work, "status")
    quit_file = os.path.join(work, "quit")
    config_home = os.path.join(work, "config")
    command = [demo, status_file, quit_file] + (["editor"] if with_editor else [])
    shots = {}

    with VirtualDisplay() as display:
        app = display._spawn(command, env=dict(display.env, HOME=work, XDG_CONFIG_HOME=config_home))
        display.find_window("Nimbo Scene")
        if with_editor:
            display.find_window("Corvane")
        status = read_status(status_file, lambda s: "content" in s and s["content"][2] > 0 and "window" in s)
        cx, cy, cw, ch = status["content"]
        wx, wy, ww, wh = status["window"]
        # The window and room below and beside it for the menu; clear of the editor at x = 700.
        area = (wx - 2, wy - 2, min(wx + ww + 60, 698), wy + wh + 40)

        def at(pad_x, pad_y):
            return int(round(cx + pad_x * cw)), int(round(cy + pad_y * ch))

        def capture(step):
            display.settle()
            shots[step] = display.screenshot(os.path.join(work, "shot.png")).crop(area)

        display.run("xdotool", "mousemove", "20", "700")
        capture("window")

        # Pointing at the second source shows its tooltip.
        sx, sy = at(0.75, 0.3)

        def point():
            display.run("xdotool", "mousemove", str(sx), str(sy))
            time.sleep(0.3)
            display.run("xdotool", "mousemove", str(sx + 1), str(sy))

        act_until(point, status_file, lambda s: s["tooltip"][2] > 0)
        display.settle(0.3)
        capture("tooltip")

        # A right-click elsewhere opens the menu; its first item (of two), the panel.
        mx, my = at(0.2, 0.6)

        def right_click():
            display.run("xdotool", "mousemove", str(mx), str(my))
            time.sleep(0.3)
            display.run("xdotool", "click", "3")

        status = act_until(right_click, status_file, lambda s: s["menu"][2] > 0)
        capture("menu")
        x, y, w, h = status["menu"]
        status = act_until(lambda: display.click((x + w // 2, y + h // 4)), status_file, lambda s: s["panel"][2] > 0)
        display.run("xdotool", "mousemove", "20", "700")
        capture("panel")

        fonts = status["bindLabelFont"], status["bindListFont"]
        open(quit_file, "w").close()
        app.wait(timeout=20)

    shutil.rmtree(work, ignore_errors=True)
    return shots, fonts


alone, alone_fonts = run(with_editor=False)
after_editor, editor_fonts = run(with_editor=True)

for fonts, how in ((alone_fonts, "without an editor"), (editor_fonts, "after an editor")):
    if any(roboto != 1 for _, roboto in fonts):
        fail(f"the panel's text is not in Roboto {how}: (height, Roboto) {fonts}")

worst = 0.0
for step in STEPS:
    a, b = alone[step], after_editor[step]
    pair = Image.new("RGB", (a.width * 2 + 10, a.height), (255, 0, 255))
    pair.paste(a, (0, 0))
    pair.paste(b, (a.width + 10, 0))
    pair.save(os.path.join(artifacts, f"scene-look-{step}.png"))
    apart = sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3
    worst = max(worst, apart)
    if apart > 0.05:
        fail(f"the scene's {step} looks different after an editor was opened: mean difference {apart:.3f}")

print(f"scene window: title bar, tooltip, menu and panel the same with or without an editor "
      f"(largest mean difference {worst:.4f}); the panel's text in Roboto")
