#!/usr/bin/python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Corvane Monitor's Standalone in an X server without a window manager: the editor shows, its
head turns when a head tracker sends a yaw over OSC, a double-click on the Yaw knob brings it
back to the front, and a drag down on the knob turns it to the right. The window's screenshot
goes to the artifacts as monitor-editor-window.png.

    monitor_editor_window_test.py <Standalone program> <artwork folder> <artifact folder>
"""

import math
import os
import socket
import struct
import sys
import tempfile
import time

from PIL import Image

from guitest import VirtualDisplay, fail, find_image, screenshot_until_found, window_geometry

program, artwork, artifacts = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(artifacts, exist_ok=True)
home = tempfile.mkdtemp(prefix="corvane-monitor-editor-")

with open(os.path.join(home, ".asoundrc"), "w") as f:
    f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")

# A port of its own for the tracker, so that another program on 7000 cannot get in the way.
with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
os.makedirs(os.path.join(home, ".config", "Kestrune"))
with open(os.path.join(home, ".config", "Kestrune", "CorvaneMonitor.settings"), "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
            '  <VALUE name="oscEnabled" val="1"/>\n'
            f'  <VALUE name="oscPort" val="{port}"/>\n'
            '  <VALUE name="oscBindAddress" val="127.0.0.1"/>\n</PROPERTIES>\n')

EDITOR_SIZE = (480, 352)
HEAD_CENTRE = (112, 140)
YAW_KNOB = (14 + 37 + 24, 258 + 8 + 24)


def osc_float(address, value):
    def padded(text):
        data = text.encode() + b"\0"
        return data + b"\0" * (-len(data) % 4)
    return padded(address) + padded(",f") + struct.pack(">f", value)


def facing(shot, ex, ey):
    """Screen degrees, clockwise from up, from the head's centre to its light-blue front marks."""
    cx, cy = ex + HEAD_CENTRE[0], ey + HEAD_CENTRE[1]
    sx = sy = n = 0
    for y in range(cy - 30, cy + 31):
        for x in range(cx - 30, cx + 31):
            r, g, b = shot.getpixel((x, y))
            if b > 150 and g > 130 and b - r > 60:
                sx, sy, n = sx + x - cx, sy + y - cy, n + 1
    if n < 4:
        return None
    return math.degrees(math.atan2(sx, -sy))


def wait_for_facing(display, ex, ey, expected, what, timeout=10.0):
    deadline = time.time() + timeout
    seen = None
    while time.time() < deadline:
        seen = facing(display.screenshot(os.path.join(artifacts, "tmp-monitor.png")), ex, ey)
        if seen is not None and expected(seen):
            os.remove(os.path.join(artifacts, "tmp-monitor.png"))
            print(f"{what}: the head faces {seen:.1f} degrees")
            return seen
        time.sleep(0.3)
    fail(f"{what}: the head faces {seen}")


with VirtualDisplay(window_manager=False) as display:
    app = display.start([program], home=home, extra_env={"XDG_CONFIG_HOME": os.path.join(home, ".config")})
    window_id = display.find_window("Corvane Monitor")
    display.settle(1.5)
    window = window_geometry(display, window_id)
    reference = Image.open(os.path.join(artwork, "monitor_background.jpg")).convert("RGB")
    shot, (ex, ey) = screenshot_until_found(
        display, os.path.join(artifacts, "monitor-standalone-window.png"),
        lambda shot: find_image(shot, window, reference, range(10, 300, 8), range(4, 26, 4), (12, 140), 30,
                                "the Monitor's editor"))
    print(f"editor found at {ex}, {ey}")

    wait_for_facing(display, ex, ey, lambda a: abs(a) < 3, "at first")

    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as tracker:
        tracker.sendto(osc_float("/corvane/monitor/yaw", 90.0), ("127.0.0.1", port))
    wait_for_facing(display, ex, ey, lambda a: abs(a + 90) < 3, "a tracker's yaw of 90")

    shot = display.screenshot(os.path.join(artifacts, "tmp-monitor.png"))
    shot.crop((ex, ey, ex + EDITOR_SIZE[0], ey + EDITOR_SIZE[1])).save(os.path.join(artifacts, "monitor-editor-window.png"))
    os.remove(os.path.join(artifacts, "tmp-monitor.png"))

    knob = (ex + YAW_KNOB[0], ey + YAW_KNOB[1])
    display.run("xdotool", "mousemove", str(knob[0]), str(knob[1]))
    display.settle(0.3)
    display.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
    wait_for_facing(display, ex, ey, lambda a: abs(a) < 3, "a double-click on Yaw")

    display.drag(knob, (knob[0], knob[1] + 40))
    wait_for_facing(display, ex, ey, lambda a: a > 10, "Yaw dragged down")

    app.terminate()
    try:
        app.wait(timeout=10)
    except Exception:
        fail("the Standalone did not quit")

print("PASS")
