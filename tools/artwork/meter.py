# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""The meter's colour ramp."""

from PIL import Image


def build_vu_meter(scale=1):
    """10 x 143 opaque colour ramp, one colour per row (top = loudest).  At a larger scale
    every row is repeated, so the red band still ends exactly at 0 dB."""
    def rgb(v):
        return ((v >> 16) & 255, (v >> 8) & 255, v & 255)

    def lerp(a, b, t):
        return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))

    red, orange, yellow = rgb(0xFF0101), rgb(0xFD752E), rgb(0xFCF961)
    pale, green, green_end = rgb(0xFBFF63), rgb(0x3DF029), rgb(0x3BF028)
    rows = []
    for y in range(143):
        if y <= 20:
            c = red
        elif y == 21:
            c = lerp(red, orange, 0.5)
        elif y <= 36:
            c = lerp(orange, yellow, (y - 22) / 14.0)
        elif y <= 109:
            c = lerp(pale, green, (y - 37) / 72.0)
        else:
            c = green_end
        rows.append(c)
    img = Image.new("RGB", (10, 143))
    img.putdata([rows[y] for y in range(143) for _ in range(10)])
    return img if scale == 1 else img.resize((10 * scale, 143 * scale), Image.NEAREST)
