# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""The editor's component bounds in pixels, mirrored from the C++ layout: change both together."""



EDITOR_W, EDITOR_H = 556, 503
TITLE_H = 28
LOGO_W = 173
GEAR_BOX = (528, 5, 18, 18)
VIEW_BUTTON = (408, 47, 19, 19)

PAD = (4, 30, 375, 375)                       # top-view distance pad
PAD_CX = PAD[0] + PAD[2] / 2.0                # 191.5
PAD_CY = PAD[1] + PAD[3] / 2.0                # 217.5
METRE_PX = 0.23 * PAD[2] / 2.0                # 4 m = 0.92 * half size
DIRECTION_PAD = (29, 61, 385, 317)            # unwrapped view grid

ELEV_SLIDER = (377, 70, 29, 293)
# The framework keeps a linear slider's thumb min(7, width / 2, height / 2) + 2 pixels inside
# each end, 9 for this one: its centre travels from y 79 (+90 degrees) to 354 (-90 degrees),
# with the horizon at 216.5.
ELEV_TRACK_INSET = 9

METER_TOP, METER_BOTTOM = 60, 380
METER_W = 3
INPUT_METERS_X = (447, 457)
OUTPUT_METERS_X = (472, 482, 492, 502)
CAPTION_LR = (447, 385, 15, 7)
CAPTION_AMBI = (469, 385, 38, 7)

STRIP_TOP = 410
KNOB_SLIDERS = {                              # name: (x, y, w, h, label)
    "azimuth": (12, 433, 93, 56, "Azi."),
    "elevation": (115, 433, 93, 56, "Elev."),
    "distance": (217, 433, 93, 56, "Dist."),
    "width": (325, 433, 93, 56, "Width"),
}
GAIN_SLIDER = (434, 428, 114, 70, "Gain")
DARK_KNOB_OFFSET = (37, 8, 48)                # slider-relative x, y, size
GAIN_KNOB_OFFSET = (45, 0, 70)
VALUE_BOX = (0, 32, 35, 15)                   # slider-relative text box

KNOB_FRAME = 70
KNOB_FRAMES = 127
KNOB_SWEEP = 135.0                            # degrees either side of 12 o'clock


def meter_y(db):
    """Meter scale: +10 dB at the top of the meter, -60 dB at the bottom."""
    return METER_TOP + (10.0 - db) / 70.0 * (METER_BOTTOM - METER_TOP)


def dark_knob_centre(slider):
    x, y = slider[0], slider[1]
    ox, oy, size = DARK_KNOB_OFFSET
    return x + ox + size / 2.0, y + oy + size / 2.0


def gain_knob_centre():
    x, y = GAIN_SLIDER[0], GAIN_SLIDER[1]
    ox, oy, size = GAIN_KNOB_OFFSET
    return x + ox + size / 2.0, y + oy + size / 2.0
