# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""The about card and the maker's emblem on it."""

import math

import cairo

from .canvas import (
    line, new_canvas, paint_grain, polar, rounded_rect, set_source, to_pil, vgradient)
from .emblem import draw_product_emblem
from .palette import ACCENT, TEXT, TEXT_DIM, TEXT_FAINT, WHITE, hex_rgb, with_alpha


def draw_maker_emblem(cr, cx, cy, r):
    """Kestrune: a rune-like K inside a hexagon, with a sound arc."""
    cr.save()
    cr.new_path()
    for i in range(6):
        x, y = polar(cx, cy, r, 30 + 60 * i)
        cr.line_to(x, y)
    cr.close_path()
    body = cairo.LinearGradient(0, cy - r, 0, cy + r)
    body.add_color_stop_rgba(0, *hex_rgb(0x2F363D))
    body.add_color_stop_rgba(1, *hex_rgb(0x191C20))
    cr.set_source(body)
    cr.fill_preserve()
    set_source(cr, ACCENT)
    cr.set_line_width(r * 0.07)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.stroke()
    s = r * 0.5
    cr.set_line_width(r * 0.11)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    set_source(cr, WHITE)
    cr.move_to(cx - s * 0.55, cy - s)
    cr.line_to(cx - s * 0.55, cy + s)
    cr.stroke()
    cr.move_to(cx + s * 0.55, cy - s)
    cr.line_to(cx - s * 0.55, cy + s * 0.05)
    cr.line_to(cx + s * 0.55, cy + s)
    cr.stroke()
    # a small wave leaving the rune
    set_source(cr, with_alpha(ACCENT, 0.9))
    cr.set_line_width(r * 0.06)
    for rr in (s * 0.55, s * 0.95):
        cr.new_sub_path()
        cr.arc(cx + s * 0.55, cy + s * 0.05, rr, -0.6, 0.6)
        cr.stroke()
    cr.restore()


def build_about_card(text, scale=1):
    w, h = 220, 280
    surface, cr = new_canvas(w, h, scale)
    rounded_rect(cr, 0.5, 0.5, w - 1, h - 1, 12)
    cr.set_source(vgradient(0, h, [(0, hex_rgb(0x30353C)), (0.5, hex_rgb(0x24282D)),
                                   (1, hex_rgb(0x1A1D21))]))
    cr.fill_preserve()
    cr.save()
    cr.clip()
    paint_grain(cr, 0, 0, w, h, 4101, 0.03, 0.05, streak=6)
    cr.restore()
    set_source(cr, with_alpha(ACCENT, 0.55))
    cr.set_line_width(1)
    cr.stroke()
    rounded_rect(cr, 1.5, 1.5, w - 3, h - 3, 11)
    set_source(cr, with_alpha(WHITE, 0.06))
    cr.stroke()

    # header: product mark
    draw_product_emblem(cr, 84, 29, 9.0)
    text.draw(cr, "Corvane", 98, 34, 11, TEXT)
    line(cr, 22, 45.5, w - 22, 45.5, with_alpha(WHITE, 0.08))
    # (title label sits in 22..197 x 54..106)
    line(cr, 22, 113.5, w - 22, 113.5, with_alpha(WHITE, 0.08))
    text.draw(cr, "FIRST-ORDER AMBISONIC PANNER", w / 2, 126, 5, TEXT_DIM,
              anchor="mb", tracking=1.0)
    # maker
    glow = cairo.RadialGradient(w / 2, 167, 4, w / 2, 167, 48)
    glow.add_color_stop_rgba(0, *with_alpha(ACCENT, 0.16))
    glow.add_color_stop_rgba(1, *with_alpha(ACCENT, 0.0))
    cr.set_source(glow)
    cr.arc(w / 2, 167, 48, 0, 2 * math.pi)
    cr.fill()
    draw_maker_emblem(cr, w / 2, 167, 28)
    text.draw(cr, "KESTRUNE", w / 2 + 1.5, 218, 9, TEXT, anchor="mb", tracking=3.0)
    line(cr, w / 2 - 24, 225.5, w / 2 + 24, 225.5, with_alpha(ACCENT, 0.6))
    # (link sits in 27..195 x 238..260)
    text.draw(cr, "GPL-3.0-or-later", w / 2, 272, 5, TEXT_FAINT, anchor="mb", tracking=0.4)
    return to_pil(surface)
