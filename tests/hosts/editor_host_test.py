#!/usr/bin/python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""The plug-in's editor in a plain window of a bare host (VST 2 or LV2): dragging on the distance
pad and turning a knob reach the host as automation, each inside a gesture (begin and end edit,
or touch) for its parameters.

    editor_host_test.py <editor host> <plug-in library or bundle> <gui test helpers folder> <artifacts> <format>

The host logs "automate|begin|end <parameter index> <value>" lines; format is "VST 2" or "LV2".
"""

import os
import sys
import tempfile
import time

host, plugin, helpers, artifacts, plugin_format = sys.argv[1:6]
slug = plugin_format.lower().replace(" ", "")
sys.path.insert(0, helpers)
from guitest import VirtualDisplay, fail  # noqa: E402

os.makedirs(artifacts, exist_ok=True)
work = tempfile.mkdtemp(prefix=f"corvane-{slug}-editor-")
log, quit_file = os.path.join(work, "log"), os.path.join(work, "quit")


def calls():
    with open(log) as f:
        return [(what, int(index), float(value)) for what, index, value in (line.split() for line in f)]


with VirtualDisplay() as display:
    app = display.start([host, plugin, log, quit_file], home=work)
    window = display.find_window(f"Corvane {plugin_format} editor host")
    display.settle(2.0)
    # Where the host window's inside (not its frame) sits: the editor fills it from its corner.
    info = display.run("xwininfo", "-id", window)
    ex = int(info.split("Absolute upper-left X:")[1].split()[0])
    ey = int(info.split("Absolute upper-left Y:")[1].split()[0])
    display.screenshot(os.path.join(artifacts, f"{slug}-editor-in-host.png"))

    # The distance pad: straight ahead, at 2 m.
    display.drag((ex + 191, ey + 150), (ex + 191, ey + 217 - int(0.92 * 187.5 * 0.5)))
    display.settle()
    pad = calls()

    # The width knob, turned up.
    display.drag((ex + 325 + 61, ey + 433 + 32), (ex + 325 + 61, ey + 433 - 20))
    display.settle()
    knob = calls()[len(pad):]

    open(quit_file, "w").close()
    app.wait(timeout=30)


def check_gesture(events, indices, what):
    begins = [i for kind, i, _ in events if kind == "begin"]
    ends = [i for kind, i, _ in events if kind == "end"]
    automated = {i for kind, i, _ in events if kind == "automate"}
    if begins[:len(indices)] != indices or sorted(ends) != sorted(indices) or not automated <= set(indices) or not automated:
        fail(f"{what}: expected gestures for {indices} around automation, got {events}")
    first_automation = next(n for n, (kind, _, _) in enumerate(events) if kind == "automate")
    last_automation = max(n for n, (kind, _, _) in enumerate(events) if kind == "automate")
    if first_automation < len(indices) - 1 or last_automation > len(events) - len(indices):
        fail(f"{what}: automation outside the gesture: {events}")


others = [event for event in pad + knob if event[0] not in ("automate", "begin", "end")]
if others:
    fail(f"the editor wrote to other ports or in another protocol: {others}")

check_gesture(pad, [0, 2], "distance pad")
check_gesture(knob, [3], "width knob")

final = {}
for kind, index, value in pad + knob:
    if kind == "automate":
        final[index] = value
if abs(final[0] - 0.5) > 0.01 or abs(final[2] - 0.5) > 0.02 or not final[3] > 0.0:
    fail(f"the host was told {final}; expected azimuth 0.5, distance 0.5 and some width")

print(f"{plugin_format} editor: pad and knob gestures reach the host as automation inside begin/end edit")
