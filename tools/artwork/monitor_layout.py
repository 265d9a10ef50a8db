# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Corvane Monitor's editor bounds in pixels, mirrored from monitor/editor/MonitorLayout.h:
change both together."""

MONITOR_W, MONITOR_H = 480, 352
TITLE_H = 28

HEAD_CX, HEAD_CY = 112, 140                   # centre of the head disc
HEAD_DISC_R = 98
HEAD_IMAGE = 72                               # the head image's side (1x pixels)

INPUT_COMBO = (292, 42, 104, 22)
BYPASS_BUTTON = (292, 74, 104, 22)
STATUS_PANEL = (226, 108, 178, 130)           # head tracking status

METER_PANEL = (412, 36, 60, 202)
METER_TOP, METER_BOTTOM = 60, 214
METER_W = 3
METERS_X = (426, 436)
CAPTION_LR = (426, 220, 15, 7)

STRIP_TOP = 246
KNOB_SLIDERS = {                              # name: (x, y, w, h, label)
    "yaw": (14, 258, 93, 56, "Yaw"),
    "pitch": (114, 258, 93, 56, "Pitch"),
    "roll": (214, 258, 93, 56, "Roll"),
}
GAIN_SLIDER = (348, 252, 114, 70, "Gain")
DARK_KNOB_OFFSET = (37, 8, 48)                # slider-relative x, y, size (the framework's knobs)
GAIN_KNOB_OFFSET = (45, 0, 70)
VALUE_BOX = (0, 32, 35, 15)
GAIN_VALUE_BOX = (2, 37, 41, 15)

FOOTER_TOP = 322


def meter_y(db):
    """Meter scale: +10 dB at the top of the meter, -60 dB at the bottom."""
    return METER_TOP + (10.0 - db) / 70.0 * (METER_BOTTOM - METER_TOP)
