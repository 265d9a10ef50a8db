# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Corvane Monitor's editor: its background (title, head disc, panels, meters, knob strip) and
the listener's head seen from above, which the editor turns with the yaw."""

import math

import cairo

from .canvas import line, new_canvas, paint_grain, polar, rounded_rect, set_source, to_pil, vgradient
from .monitor_layout import (
    BYPASS_BUTTON, DARK_KNOB_OFFSET, FOOTER_TOP, GAIN_KNOB_OFFSET, GAIN_SLIDER, GAIN_VALUE_BOX,
    HEAD_CX, HEAD_CY, HEAD_DISC_R, HEAD_IMAGE, INPUT_COMBO, KNOB_SLIDERS, METER_BOTTOM,
    METER_PANEL, METER_TOP, METER_W, METERS_X, MONITOR_H, MONITOR_W, STATUS_PANEL, STRIP_TOP,
    TITLE_H, VALUE_BOX, meter_y)
from .palette import (
    ACCENT, GRAPHITE_DARK, GROOVE, HAIRLINE_DARK, TEXT, TEXT_DIM, TEXT_FAINT, WHITE, hex_rgb,
    with_alpha)
from .surfaces import paint_bevelled_disc, paint_gold_disc, paint_graphite, paint_title_strip


def draw_surface(cr):
    paint_graphite(cr, MONITOR_W, MONITOR_H, 120, 110, 460, 2101)


def draw_title_strip(cr, text):
    paint_title_strip(cr, text, MONITOR_W, TITLE_H, 2201, "Corvane Monitor", "BINAURAL HEADPHONES", MONITOR_W - 12)


def recessed_panel(cr, x, y, w, h):
    rounded_rect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 5)
    set_source(cr, with_alpha(GRAPHITE_DARK, 0.55))
    cr.fill_preserve()
    set_source(cr, with_alpha(HAIRLINE_DARK, 0.9))
    cr.set_line_width(1)
    cr.stroke()
    rounded_rect(cr, x + 1.5, y + 1.5, w - 3, h - 3, 4)
    set_source(cr, with_alpha(WHITE, 0.03))
    cr.stroke()
    line(cr, x + 5, y + h + 1, x + w - 5, y + h + 1, with_alpha(WHITE, 0.06))


def draw_head_disc(cr, text):
    """The disc the head turns on: compass ticks, the front marked, yaw figures (positive to the
    left, as the head turns)."""
    cx, cy, r = HEAD_CX, HEAD_CY, HEAD_DISC_R
    disc = paint_bevelled_disc(cr, cx, cy, r, -20, -30, 8, MONITOR_W, MONITOR_H, 2401)

    ring = r - 12
    cr.arc(cx, cy, ring, 0, 2 * math.pi)
    set_source(cr, with_alpha(WHITE, 0.26))
    cr.set_line_width(1.2)
    cr.stroke()
    # the circle the nose travels on
    cr.arc(cx, cy, 40, 0, 2 * math.pi)
    set_source(cr, with_alpha(ACCENT, 0.35))
    cr.set_line_width(1.0)
    cr.stroke()
    for deg in range(0, 360, 15):
        major = deg % 90 == 0
        x0, y0 = polar(cx, cy, ring + 1, deg)
        x1, y1 = polar(cx, cy, ring + (6 if major else 4.5 if deg % 45 == 0 else 3), deg)
        alpha = 0.6 if major else 0.45 if deg % 45 == 0 else 0.28
        line(cr, x0, y0, x1, y1, with_alpha(WHITE, alpha), 1.2 if major else 1.0)
    # the front: where the nose points at yaw 0
    fx, fy = polar(cx, cy, ring + 4, 0)
    cr.move_to(fx, fy - 3)
    cr.line_to(fx - 4.5, fy + 4)
    cr.line_to(fx + 4.5, fy + 4)
    cr.close_path()
    set_source(cr, ACCENT)
    cr.fill()

    # yaw figures inside the ring, knocked out of it; a head turned left has a positive yaw
    rl = ring - 13
    for deg, label in ((0, "0°"), (-90, "90°"), (180, "180°"), (90, "-90°")):
        lx, ly = polar(cx, cy, rl, deg)
        w = text.width(label, 6) + 7
        rounded_rect(cr, lx - w / 2, ly - 6, w, 12, 6)
        cr.set_source(disc)
        cr.fill_preserve()
        set_source(cr, with_alpha(WHITE, 0.12))
        cr.set_line_width(1)
        cr.stroke()
        text.draw(cr, label, lx + 1.0, ly, 6, TEXT if deg == 0 else TEXT_DIM, anchor="mc")
    text.draw(cr, "L", cx - r - 4, cy, 6, TEXT_FAINT, anchor="rc")
    text.draw(cr, "R", cx + r + 4, cy, 6, TEXT_FAINT, anchor="lc")


def draw_controls_column(cr, text):
    for (x, y, w, h), caption in ((INPUT_COMBO, "INPUT"), (BYPASS_BUTTON, "BYPASS")):
        text.draw(cr, caption, STATUS_PANEL[0] + 4, y + h / 2.0, 6, TEXT_DIM, anchor="lc", tracking=0.9)
    x, y, w, h = STATUS_PANEL
    recessed_panel(cr, x, y, w, h)
    text.draw(cr, "HEAD TRACKING", x + 8, y + 14, 6, TEXT_DIM, anchor="lb", tracking=0.9)
    line(cr, x + 8, y + 18.5, x + 8 + text.width("HEAD TRACKING", 6, 0.9), y + 18.5, with_alpha(ACCENT, 0.45))


def draw_meter_section(cr, text):
    x, y, w, h = METER_PANEL
    recessed_panel(cr, x, y, w, h)
    for mx in METERS_X:
        gx, gy, gw, gh = mx - 1, METER_TOP - 1, METER_W + 2, METER_BOTTOM - METER_TOP + 2
        rounded_rect(cr, gx, gy, gw, gh, 1.5)
        set_source(cr, GROOVE)
        cr.fill()
        line(cr, gx + 0.5, gy + 1, gx + 0.5, gy + gh - 1, with_alpha((0, 0, 0, 1), 0.6))
        line(cr, gx, gy + gh + 0.5, gx + gw, gy + gh + 0.5, with_alpha(WHITE, 0.07))
    centre = (METERS_X[0] + METERS_X[-1] + METER_W) / 2.0
    text.draw(cr, "OUT", centre, 50, 6, TEXT_DIM, anchor="mb", tracking=0.8)
    line(cr, METERS_X[0] - 1, 54.5, METERS_X[-1] + METER_W + 1, 54.5, with_alpha(ACCENT, 0.45))
    tick_x = METERS_X[-1] + METER_W + 3
    for db in range(10, -61, -10):
        ty = round(meter_y(db)) + 0.5
        if db == 0:
            line(cr, tick_x - 1, ty, tick_x + 6, ty, with_alpha(ACCENT, 0.95), 1.0)
        else:
            line(cr, tick_x, ty, tick_x + 4, ty, with_alpha(TEXT_DIM, 0.8), 1.0)
        text.draw(cr, "%d" % db, tick_x + 9, ty, 5, ACCENT if db == 0 else TEXT_DIM, anchor="lc")
    for db in range(5, -60, -10):
        ty = round(meter_y(db)) + 0.5
        line(cr, tick_x, ty, tick_x + 2, ty, with_alpha(TEXT_DIM, 0.45), 1.0)
    y0 = round(meter_y(0)) + 0.5
    for mx in METERS_X:
        line(cr, mx - 1, y0, mx + METER_W + 1, y0, with_alpha(ACCENT, 0.35))
    text.draw(cr, "dB", tick_x + 9, METER_TOP - 10, 5, TEXT_FAINT, anchor="lb")


def knob_centre(slider, offset):
    ox, oy, size = offset
    return slider[0] + ox + size / 2.0, slider[1] + oy + size / 2.0


def draw_knob_label(cr, text, slider, box):
    bx, by, bw, _ = box
    cx = slider[0] + bx + bw / 2.0
    baseline = slider[1] + by - 6
    text.draw(cr, slider[4], cx, baseline, 7, TEXT, anchor="mb")
    line(cr, cx - 7, baseline + 3.5, cx + 7, baseline + 3.5, with_alpha(ACCENT, 0.5))


def draw_knob_strip(cr, text):
    cr.rectangle(0, STRIP_TOP, MONITOR_W, MONITOR_H - STRIP_TOP)
    cr.set_source(vgradient(STRIP_TOP, MONITOR_H, [(0.0, hex_rgb(0x1D2024)), (1.0, hex_rgb(0x16181B))]))
    cr.fill()
    paint_grain(cr, 0, STRIP_TOP, MONITOR_W, MONITOR_H - STRIP_TOP, 2301, 0.03, 0.05, streak=6)
    line(cr, 0, STRIP_TOP - 0.5, MONITOR_W, STRIP_TOP - 0.5, HAIRLINE_DARK)
    line(cr, 0, STRIP_TOP + 0.5, MONITOR_W, STRIP_TOP + 0.5, with_alpha(WHITE, 0.06))
    roll = KNOB_SLIDERS["roll"]
    div_x = round((roll[0] + roll[2] + GAIN_SLIDER[0]) / 2.0) + 0.5
    line(cr, div_x - 1, STRIP_TOP + 10, div_x - 1, FOOTER_TOP - 6, with_alpha((0, 0, 0, 1), 0.5))
    line(cr, div_x, STRIP_TOP + 10, div_x, FOOTER_TOP - 6, with_alpha(WHITE, 0.05))
    for name in ("yaw", "pitch", "roll"):
        slider = KNOB_SLIDERS[name]
        cx, cy = knob_centre(slider, DARK_KNOB_OFFSET)
        well = cairo.RadialGradient(cx, cy + 1, 18, cx, cy + 1, 29)
        well.add_color_stop_rgba(0.0, 0, 0, 0, 0.55)
        well.add_color_stop_rgba(0.75, 0, 0, 0, 0.25)
        well.add_color_stop_rgba(1.0, 0, 0, 0, 0.0)
        cr.set_source(well)
        cr.arc(cx, cy + 1, 29, 0, 2 * math.pi)
        cr.fill()
        cr.arc(cx, cy, 26.5, math.radians(20), math.radians(160))
        set_source(cr, with_alpha(WHITE, 0.05))
        cr.set_line_width(1)
        cr.stroke()
        draw_knob_label(cr, text, slider, VALUE_BOX)
    draw_gold_disc(cr)
    draw_knob_label(cr, text, GAIN_SLIDER, GAIN_VALUE_BOX)
    # the about lines sit on a slightly darker band
    cr.rectangle(0, FOOTER_TOP, MONITOR_W, MONITOR_H - FOOTER_TOP)
    set_source(cr, with_alpha((0, 0, 0, 1), 0.25))
    cr.fill()
    line(cr, 0, FOOTER_TOP + 0.5, MONITOR_W, FOOTER_TOP + 0.5, with_alpha(WHITE, 0.04))


def draw_gold_disc(cr):
    cx, cy = knob_centre(GAIN_SLIDER, GAIN_KNOB_OFFSET)
    paint_gold_disc(cr, cx, cy, 35.5)


def build_monitor_background(text, scale=1):
    surface, cr = new_canvas(MONITOR_W, MONITOR_H, scale)
    draw_surface(cr)
    draw_head_disc(cr, text)
    draw_controls_column(cr, text)
    draw_meter_section(cr, text)
    draw_knob_strip(cr, text)
    draw_title_strip(cr, text)
    return to_pil(surface).convert("RGB")


def build_monitor_head(scale=1):
    """The listener's head from above on a transparent square, its centre the image's centre:
    nose up, ears left and right. The editor turns it about that centre."""
    size = HEAD_IMAGE
    surface, cr = new_canvas(size, size, scale)
    c = size / 2.0
    hx, hy = 19.0, 22.5

    shadow = cairo.RadialGradient(c, c + 2, 14, c, c + 2, 30)
    shadow.add_color_stop_rgba(0, 0, 0, 0, 0.4)
    shadow.add_color_stop_rgba(1, 0, 0, 0, 0)
    cr.set_source(shadow)
    cr.arc(c, c + 2, 30, 0, 2 * math.pi)
    cr.fill()

    def ellipse(x, y, rx, ry):
        cr.new_path()
        cr.save()
        cr.translate(x, y)
        cr.scale(rx, ry)
        cr.arc(0, 0, 1, 0, 2 * math.pi)
        cr.restore()

    fill = hex_rgb(0x5C6670)
    edge = with_alpha(WHITE, 0.9)
    cr.set_line_width(1.5)
    for side in (-1, 1):
        ellipse(c + side * (hx + 0.3), c + 1.0, 3.4, 6.0)
        set_source(cr, fill)
        cr.fill_preserve()
        set_source(cr, edge)
        cr.stroke()
    # nose: a short wedge, pointed where the ears are round
    top = c - hy
    cr.new_path()
    cr.move_to(c - 7.0, top + 4.0)
    cr.curve_to(c - 4.5, top - 1.0, c - 1.6, top - 6.0, c, top - 7.0)
    cr.curve_to(c + 1.6, top - 6.0, c + 4.5, top - 1.0, c + 7.0, top + 4.0)
    cr.close_path()
    set_source(cr, hex_rgb(0x7A8691))
    cr.fill_preserve()
    set_source(cr, edge)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.stroke()
    # skull
    ellipse(c, c, hx, hy)
    body = cairo.LinearGradient(0, c - hy, 0, c + hy)
    body.add_color_stop_rgba(0, *hex_rgb(0x7A8691))
    body.add_color_stop_rgba(1, *hex_rgb(0x4E575F))
    cr.set_source(body)
    cr.fill_preserve()
    set_source(cr, edge)
    cr.stroke()
    # a soft highlight on the crown
    crown = cairo.RadialGradient(c - 4, c - 6, 1, c - 4, c - 6, 16)
    crown.add_color_stop_rgba(0, 1, 1, 1, 0.16)
    crown.add_color_stop_rgba(1, 1, 1, 1, 0.0)
    cr.set_source(crown)
    ellipse(c, c, hx - 1, hy - 1)
    cr.fill()
    # eyes' direction: two small accent marks at the front
    set_source(cr, ACCENT)
    for side in (-1, 1):
        cr.arc(c + side * 6.5, top + 8.5, 1.8, 0, 2 * math.pi)
        cr.fill()
    return to_pil(surface)
