#!/usr/bin/python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Turns remote control on from the shared scene window in a real X server, as a user does: a
right-click on the scene, "Remote control (OSC)..." from the menu, the panel's switch. Then
liblo's oscsend moves the first instance, and the hovered source's tooltip shows its number.
A port that cannot be used is named in the panel. Screenshots of the menu, the panel, the
problem, the moved source and the tooltip go to the artifacts.

    remote_control_window_test.py <remote_control_demo> <artifact folder>
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from guitest import VirtualDisplay, act_until, fail, near_colour, read_status, screenshot_until

demo, artifacts = sys.argv[1], sys.argv[2]
os.makedirs(artifacts, exist_ok=True)
work = tempfile.mkdtemp(prefix="corvane-remote-")
status_file = os.path.join(work, "status")
quit_file = os.path.join(work, "quit")
config_home = os.path.join(work, "config")
settings_file = os.path.join(config_home, "Kestrune", "Corvane.settings")

# Off, as a user starts, but on a free port rather than 4001, which something else may hold.
probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()
os.makedirs(os.path.dirname(settings_file))
with open(settings_file, "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
            '  <VALUE name="oscEnabled" val="0"/>\n'
            f'  <VALUE name="oscPort" val="{port}"/>\n'
            '</PROPERTIES>\n')

BACKGROUND = (0x20, 0x24, 0x28)
LISTENING_GREEN = (0x5A, 0xD1, 0x7A)
RED = (0xE0, 0x20, 0x20)
PROBLEM_ORANGE = (0xFF, 0x8A, 0x65)

with VirtualDisplay() as display:
    app = display._spawn([demo, status_file, quit_file], env=dict(display.env, HOME=work, XDG_CONFIG_HOME=config_home))
    display.find_window("Nimbo Scene")
    status = read_status(status_file, lambda s: "content" in s and s["content"][2] > 0)
    cx, cy, cw, ch = status["content"]

    def at(pad_x, pad_y):
        return int(round(cx + pad_x * cw)), int(round(cy + pad_y * ch))

    def centre(bounds):
        x, y, w, h = bounds
        return x + w // 2, y + h // 2

    # A right-click on the scene opens its menu; its one item opens the panel.
    x, y = at(0.2, 0.85)

    def open_panel_from_menu():
        display.run("xdotool", "mousemove", str(x), str(y))
        time.sleep(0.3)
        display.run("xdotool", "click", "3")
        display.settle()
        display.screenshot(os.path.join(artifacts, "remote-control-menu.png"))
        display.click((x + 40, y + 12))

    status = act_until(open_panel_from_menu, status_file, lambda s: s["panel"][2] > 0)
    if status["listening"][0] != 0:
        fail("remote control was on before the user turned it on")

    # The switch: the panel writes the user's settings and the endpoint opens.
    tx, ty, tw, th = status["toggle"]
    display.click((tx + 12, ty + th // 2))
    status = read_status(status_file, lambda s: s["listening"][0] == 1)
    with open(settings_file) as f:
        if 'name="oscEnabled" val="1"' not in f.read():
            fail("the panel did not write oscEnabled=1 to " + settings_file)

    # From outside, as in the README's example.
    result = subprocess.run(["oscsend", "localhost", str(port), "/adm/obj/1/aed", "fff", "30", "10", "0.5"],
                            capture_output=True, text=True, timeout=10)
    if result.returncode != 0:
        fail("oscsend failed: " + result.stderr)
    status = read_status(status_file, lambda s: abs(s["instance0"][0] - (0.5 - 30 / 360)) < 1e-4)
    azimuth, elevation, distance = status["instance0"]
    if abs(elevation - (0.5 + 10 / 180)) > 1e-4 or abs(distance - 0.5) > 1e-6:
        fail(f"the first instance is at elevation {elevation}, distance {distance}")
    if any(abs(a - b) > 1e-6 for a, b in zip(status["instance1"], (0.75, 0.7, 0.5))):
        fail(f"the second instance moved: {status['instance1']}")
    status = read_status(status_file, lambda s: s["received"][0] == 1)

    px, py, pw, ph = status["panel"]

    def greens(shot):
        return sum(1 for gx in range(px, px + pw) for gy in range(py + ph // 2, py + ph)
                   if near_colour(shot.getpixel((gx, gy)), LISTENING_GREEN, 40))

    shot, drawn = screenshot_until(display, os.path.join(artifacts, "remote-control-panel.png"),
                                   lambda shot: near_colour(shot.getpixel((px + pw - 6, py + ph // 2)), BACKGROUND, 24)
                                   and greens(shot) >= 20)
    if not near_colour(shot.getpixel((px + pw - 6, py + ph // 2)), BACKGROUND, 24):
        fail(f"the panel is not drawn at {status['panel']}: {shot.getpixel((px + pw - 6, py + ph // 2))}")
    if not drawn:
        fail("the panel does not show the endpoint listening (no green status line)")

    # A port that cannot be: the panel keeps the one it has and says so, in the problem colour.
    fx, fy, fw, fh = status["port"]
    display.click((fx + fw // 2, fy + fh // 2))
    display.run("xdotool", "key", "ctrl+a")
    display.run("xdotool", "type", "70000")
    display.run("xdotool", "key", "Return")
    hx, hy, hw, hh = status["hint"]
    _, named = screenshot_until(display, os.path.join(artifacts, "remote-control-problem.png"),
                                lambda shot: sum(1 for gx in range(hx, hx + hw) for gy in range(hy, hy + hh)
                                                 if near_colour(shot.getpixel((gx, gy)), PROBLEM_ORANGE, 40)) >= 20)
    if not named:
        fail("the panel does not name the port it could not use")
    with open(settings_file) as f:
        if f'name="oscPort" val="{port}"' not in f.read():
            fail("a port that cannot be reached the settings file")

    # Closed again, the scene shows the first source where the message put it.
    close = centre(status["close"])
    act_until(lambda: display.click(close), status_file, lambda s: s["panel"][2] == 0)
    mx, my = at(azimuth, 1.0 - elevation)

    def pixels(shot):
        return [shot.getpixel((mx + dx, my + dy)) for dx in (-3, 3) for dy in (-3, 3)]

    shot, moved = screenshot_until(display, os.path.join(artifacts, "remote-control-moved.png"),
                                   lambda shot: any(near_colour(p, RED) for p in pixels(shot)))
    if not moved:
        fail(f"the first source is not drawn at its new place {mx, my}: {pixels(shot)}")

    # Pointing at the second source shows its object number.
    sx, sy = at(0.75, 0.3)
    display.run("xdotool", "mousemove", str(sx), str(sy))
    time.sleep(0.3)
    display.run("xdotool", "mousemove", str(sx + 1), str(sy))
    read_status(status_file, lambda s: s["tooltip"][2] > 0, timeout=10)
    display.settle(0.3)
    display.screenshot(os.path.join(artifacts, "remote-control-tooltip.png"))

    open(quit_file, "w").close()
    app.wait(timeout=20)

shutil.rmtree(work, ignore_errors=True)
print("remote control window: menu, panel and switch work; oscsend moved the first instance; "
      "the tooltip names the object")
