# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Colours shared by every image, as cairo (r, g, b, a) floats."""



def hex_rgb(value, alpha=1.0):
    """0xRRGGBB -> (r, g, b, a) floats for cairo."""
    return (((value >> 16) & 255) / 255.0, ((value >> 8) & 255) / 255.0,
            (value & 255) / 255.0, alpha)


def with_alpha(rgba, alpha):
    return (rgba[0], rgba[1], rgba[2], alpha)


GRAPHITE_TOP = hex_rgb(0x2B2F35)
GRAPHITE_BOTTOM = hex_rgb(0x1E2125)
GRAPHITE_DARK = hex_rgb(0x15171A)
GROOVE = hex_rgb(0x0A0B0D)
HAIRLINE_DARK = hex_rgb(0x0C0D0F)

ACCENT = hex_rgb(0x5EC5DA)        # light blue: pointers, arcs, rings
ACCENT_DEEP = hex_rgb(0x0B72F2)   # the plug-in's accent colour: buttons
WHITE = hex_rgb(0xF2F4F6)
TEXT = hex_rgb(0xE4E8EC)
TEXT_DIM = hex_rgb(0x9AA3AC)
TEXT_FAINT = hex_rgb(0x6E7780)
GOLD_LIGHT = hex_rgb(0xF0CF7A)
GOLD = hex_rgb(0xC9A04A)
GOLD_DARK = hex_rgb(0x7C5A1C)
MARK_YELLOW = hex_rgb(0xFFD83A)
MARK_LIME = hex_rgb(0xC6EC3A)
