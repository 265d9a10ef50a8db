# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Painted parts that Corvane's and Corvane Monitor's editors share: the graphite body, the
title strip, the bevelled disc the pads sit on and the gold disc under the gain knob."""

import math

import cairo

from .canvas import line, paint_grain, set_source, vgradient
from .emblem import draw_product_emblem
from .palette import (
    GOLD, GOLD_DARK, GOLD_LIGHT, GRAPHITE_BOTTOM, GRAPHITE_TOP, HAIRLINE_DARK, TEXT, TEXT_DIM,
    TEXT_FAINT, WHITE, hex_rgb, with_alpha)


def paint_graphite(cr, w, h, glow_x, glow_y, glow_r, seed):
    """Dark graphite body with a soft light at the top left and a faint brushed grain."""
    cr.set_source(vgradient(0, h, [(0.0, GRAPHITE_TOP), (1.0, GRAPHITE_BOTTOM)]))
    cr.paint()
    glow = cairo.RadialGradient(glow_x, glow_y, 10, glow_x, glow_y, glow_r)
    glow.add_color_stop_rgba(0.0, 1, 1, 1, 0.035)
    glow.add_color_stop_rgba(1.0, 1, 1, 1, 0.0)
    cr.set_source(glow)
    cr.paint()
    paint_grain(cr, 0, 0, w, h, seed, 0.035, 0.06, streak=6)
    paint_grain(cr, 0, 0, w, h, seed + 1, 0.02, 0.03)


def paint_title_strip(cr, text, w, h, seed, name, subtitle, maker_right):
    """The strip along the top: emblem, product name, a subtitle after a rule, the maker."""
    cr.save()
    cr.rectangle(0, 0, w, h)
    cr.set_source(vgradient(0, h, [(0.0, hex_rgb(0x32373E)), (1.0, hex_rgb(0x24282D))]))
    cr.fill()
    paint_grain(cr, 0, 0, w, h, seed, 0.03, 0.05, streak=8)
    line(cr, 0, 0.5, w, 0.5, with_alpha(WHITE, 0.08))
    line(cr, 0, h - 0.5, w, h - 0.5, HAIRLINE_DARK)
    line(cr, 0, h + 0.5, w, h + 0.5, with_alpha(WHITE, 0.05))
    draw_product_emblem(cr, 17, 14, 8.0)
    text.draw(cr, name, 32, 19, 11, TEXT)
    sep = round(32 + text.width(name, 11) + 7) + 0.5
    line(cr, sep, 8, sep, 21, with_alpha(TEXT_DIM, 0.45))
    text.draw(cr, subtitle, sep + 6.5, 14, 5, TEXT_DIM, anchor="lc", tracking=0.9)
    text.draw(cr, "KESTRUNE", maker_right, 14, 6, TEXT_FAINT, anchor="rc", tracking=1.6)
    cr.restore()


def paint_bevelled_disc(cr, cx, cy, r, light_dx, light_dy, light_r, canvas_w, canvas_h, seed):
    """A raised graphite disc: drop shadow, a body lit from (light_dx, light_dy), grain, rim.
    Returns the body's gradient, for labels knocked out of lines drawn on the disc."""
    shadow = cairo.RadialGradient(cx, cy + 3, r - 6, cx, cy + 3, r + 6)
    shadow.add_color_stop_rgba(0, 0, 0, 0, 0.55)
    shadow.add_color_stop_rgba(1, 0, 0, 0, 0)
    cr.set_source(shadow)
    cr.arc(cx, cy + 3, r + 6, 0, 2 * math.pi)
    cr.fill()

    disc = cairo.RadialGradient(cx + light_dx, cy + light_dy, light_r, cx, cy, r)
    disc.add_color_stop_rgba(0.0, *hex_rgb(0x535C66))
    disc.add_color_stop_rgba(0.7, *hex_rgb(0x434A52))
    disc.add_color_stop_rgba(1.0, *hex_rgb(0x373D44))
    cr.set_source(disc)
    cr.arc(cx, cy, r, 0, 2 * math.pi)
    cr.fill()
    cr.save()
    cr.arc(cx, cy, r, 0, 2 * math.pi)
    cr.clip()
    paint_grain(cr, 0, 0, canvas_w, canvas_h, seed, 0.04, 0.05)
    cr.restore()

    rim = cairo.LinearGradient(0, cy - r, 0, cy + r)
    rim.add_color_stop_rgba(0.0, 1, 1, 1, 0.22)
    rim.add_color_stop_rgba(0.5, 1, 1, 1, 0.04)
    rim.add_color_stop_rgba(1.0, 0, 0, 0, 0.4)
    cr.set_source(rim)
    cr.set_line_width(1.5)
    cr.arc(cx, cy, r - 0.75, 0, 2 * math.pi)
    cr.stroke()
    return disc


def paint_gold_disc(cr, cx, cy, r):
    """The gold disc under the gain knob, with fine turned rings."""
    shadow = cairo.RadialGradient(cx, cy + 2, r - 2, cx, cy + 2, r + 4)
    shadow.add_color_stop_rgba(0, 0, 0, 0, 0.6)
    shadow.add_color_stop_rgba(1, 0, 0, 0, 0.0)
    cr.set_source(shadow)
    cr.arc(cx, cy + 2, r + 4, 0, 2 * math.pi)
    cr.fill()
    body = cairo.LinearGradient(cx - r, cy - r, cx + r, cy + r)
    body.add_color_stop_rgba(0.0, *GOLD_LIGHT)
    body.add_color_stop_rgba(0.45, *GOLD)
    body.add_color_stop_rgba(1.0, *GOLD_DARK)
    cr.set_source(body)
    cr.arc(cx, cy, r, 0, 2 * math.pi)
    cr.fill()
    for i in range(6):
        cr.arc(cx, cy, r - 0.8 - i * 0.9, 0, 2 * math.pi)
        set_source(cr, (1, 1, 1, 0.10) if i % 2 else (0, 0, 0, 0.10))
        cr.set_line_width(0.5)
        cr.stroke()
    cr.arc(cx, cy, r - 0.5, 0, 2 * math.pi)
    set_source(cr, (0.25, 0.17, 0.03, 0.8))
    cr.set_line_width(1)
    cr.stroke()
