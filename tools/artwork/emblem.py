# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""The product's mark, drawn on the title strip and the about card."""

import math

from .canvas import polar, set_source
from .palette import ACCENT, WHITE, hex_rgb, with_alpha


def draw_product_emblem(cr, cx, cy, r, rgba=ACCENT):
    """Corvane's mark: a wire sphere with a sound source on its surface."""
    cr.save()
    cr.set_line_width(max(1.0, r * 0.16))
    set_source(cr, rgba)
    cr.arc(cx, cy, r, 0, 2 * math.pi)
    cr.stroke()
    cr.set_line_width(max(0.8, r * 0.10))
    set_source(cr, with_alpha(rgba, 0.65))
    cr.save()
    cr.translate(cx, cy)
    cr.scale(1.0, 0.36)
    cr.arc(0, 0, r, 0, 2 * math.pi)
    cr.restore()
    cr.stroke()
    cr.save()
    cr.translate(cx, cy)
    cr.scale(0.36, 1.0)
    cr.arc(0, 0, r, 0, 2 * math.pi)
    cr.restore()
    cr.stroke()
    sx, sy = polar(cx, cy, r, 45)
    set_source(cr, hex_rgb(0x1E2125))
    cr.arc(sx, sy, r * 0.34, 0, 2 * math.pi)
    cr.fill()
    set_source(cr, WHITE)
    cr.arc(sx, sy, r * 0.22, 0, 2 * math.pi)
    cr.fill()
    cr.restore()
