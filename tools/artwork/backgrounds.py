# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""The two editor backgrounds: the top view with its distance disc and elevation scale, the
unwrapped view with its azimuth x elevation grid, and the meters and knob strip they share."""

import math

import cairo

from .canvas import (
    line, new_canvas, paint_grain, polar, rounded_rect, set_source, to_pil, vgradient)
from .layout import (
    DIRECTION_PAD, EDITOR_H, EDITOR_W, ELEV_SLIDER, ELEV_TRACK_INSET, GAIN_SLIDER, GEAR_BOX,
    INPUT_METERS_X, KNOB_SLIDERS, METER_BOTTOM, METER_TOP, METER_W, METRE_PX, OUTPUT_METERS_X,
    PAD, PAD_CX, PAD_CY, STRIP_TOP, TITLE_H, VALUE_BOX, dark_knob_centre, gain_knob_centre,
    meter_y)
from .palette import (
    ACCENT, GRAPHITE_DARK, GROOVE, HAIRLINE_DARK, TEXT, TEXT_DIM, TEXT_FAINT, WHITE, hex_rgb,
    with_alpha)
from .surfaces import paint_bevelled_disc, paint_gold_disc, paint_graphite, paint_title_strip


def draw_surface(cr):
    paint_graphite(cr, EDITOR_W, EDITOR_H, 150, 120, 520, 1101)


def draw_title_strip(cr, text):
    # the emblem and name are the clickable logo area; the maker stays clear of the options gear
    paint_title_strip(cr, text, EDITOR_W, TITLE_H, 1201, "Corvane", "AMBI PANNER", GEAR_BOX[0] - 12)


def draw_meter_section(cr, text):
    """Recessed panel, meter grooves, IN/OUT headings and the dB scale."""
    cr.save()
    # panel
    px, py, pw, ph = 437.5, 36.5, 114, 362
    rounded_rect(cr, px, py, pw, ph, 5)
    set_source(cr, with_alpha(GRAPHITE_DARK, 0.55))
    cr.fill_preserve()
    set_source(cr, with_alpha(HAIRLINE_DARK, 0.9))
    cr.set_line_width(1)
    cr.stroke()
    rounded_rect(cr, px + 1, py + 1, pw - 2, ph - 2, 4)
    set_source(cr, with_alpha(WHITE, 0.03))
    cr.stroke()
    line(cr, px + 5, py + ph + 1, px + pw - 5, py + ph + 1, with_alpha(WHITE, 0.06))

    # grooves
    for x in INPUT_METERS_X + OUTPUT_METERS_X:
        gx, gy, gw, gh = x - 1, METER_TOP - 1, METER_W + 2, METER_BOTTOM - METER_TOP + 2
        rounded_rect(cr, gx, gy, gw, gh, 1.5)
        set_source(cr, GROOVE)
        cr.fill()
        line(cr, gx + 0.5, gy + 1, gx + 0.5, gy + gh - 1, with_alpha((0, 0, 0, 1), 0.6))
        line(cr, gx, gy + gh + 0.5, gx + gw, gy + gh + 0.5, with_alpha(WHITE, 0.07))

    # headings
    in_c = (INPUT_METERS_X[0] + INPUT_METERS_X[-1] + METER_W) / 2.0
    out_c = (OUTPUT_METERS_X[0] + OUTPUT_METERS_X[-1] + METER_W) / 2.0
    text.draw(cr, "IN", in_c, 50, 6, TEXT_DIM, anchor="mb", tracking=0.8)
    text.draw(cr, "OUT", out_c, 50, 6, TEXT_DIM, anchor="mb", tracking=0.8)
    for x0, x1 in ((INPUT_METERS_X[0] - 1, INPUT_METERS_X[-1] + METER_W + 1),
                   (OUTPUT_METERS_X[0] - 1, OUTPUT_METERS_X[-1] + METER_W + 1)):
        line(cr, x0, 54.5, x1, 54.5, with_alpha(ACCENT, 0.45))

    # dB scale to the right of the output meters
    tick_x = OUTPUT_METERS_X[-1] + METER_W + 3
    for db in range(10, -61, -5):
        y = round(meter_y(db)) + 0.5
        major = db % 10 == 0
        if db == 0:
            line(cr, tick_x - 1, y, tick_x + 6, y, with_alpha(ACCENT, 0.95), 1.0)
        elif major:
            line(cr, tick_x, y, tick_x + 4, y, with_alpha(TEXT_DIM, 0.8), 1.0)
        else:
            line(cr, tick_x, y, tick_x + 2, y, with_alpha(TEXT_DIM, 0.45), 1.0)
        if major:
            label = "%d" % db
            if db == 0:
                text.draw(cr, label, tick_x + 9, y, 6, ACCENT, anchor="lc")
            else:
                text.draw(cr, label, tick_x + 9, y, 6, TEXT_DIM, anchor="lc")
    # a faint 0 dB line across the meters
    y0 = round(meter_y(0)) + 0.5
    for x in INPUT_METERS_X + OUTPUT_METERS_X:
        line(cr, x - 1, y0, x + METER_W + 1, y0, with_alpha(ACCENT, 0.35))
    text.draw(cr, "dB", tick_x + 9, METER_TOP - 10, 5, TEXT_FAINT, anchor="lb")
    cr.restore()


def draw_elevation_scale(cr, text):
    x, y, w, h = ELEV_SLIDER
    cx = x + w / 2.0
    top = y + ELEV_TRACK_INSET
    bottom = y + h - ELEV_TRACK_INSET
    cr.save()
    # slot
    rounded_rect(cr, cx - 2, top - 2, 4, bottom - top + 4, 2)
    set_source(cr, GROOVE)
    cr.fill()
    line(cr, cx - 2, bottom + 2.5, cx + 2, bottom + 2.5, with_alpha(WHITE, 0.07))
    def row_centre(y):
        """The middle of the pixel row that holds y: a 1-pixel tick there is crisp."""
        return math.floor(y) + 0.5

    for i in range(7):
        exact = top + (bottom - top) * i / 6.0
        horizon = i == 3
        end = i in (0, 6)
        length = 7 if end or horizon else 5
        rgba = with_alpha(ACCENT, 0.95) if horizon else with_alpha(TEXT_DIM, 0.7)
        if end:
            # The thumb stops with its centre on a row boundary: a 2-pixel bar centred there.
            ty, thickness = exact, 2.0
        else:
            ty, thickness = row_centre(exact), 1.0
        line(cr, cx - 5 - length, ty, cx - 5, ty, rgba, thickness)
        line(cr, cx + 5, ty, cx + 5 + length, ty, rgba, thickness)
        if i in (1, 2, 4, 5):
            for j in (-1, 1):
                sub = row_centre(top + (bottom - top) * (i + j * 0.5) / 6.0)
                line(cr, cx - 8, sub, cx - 5, sub, with_alpha(TEXT_DIM, 0.3))
                line(cr, cx + 5, sub, cx + 8, sub, with_alpha(TEXT_DIM, 0.3))
    text.draw(cr, "UP", cx, y - 4, 6, TEXT_DIM, anchor="mb", tracking=0.6)
    text.draw(cr, "DOWN", cx, y + h + 4, 6, TEXT_DIM, anchor="mt", tracking=0.6)
    cr.restore()


def draw_knob_strip(cr, text):
    """Bottom strip with wells for the five knobs and their labels."""
    cr.save()
    cr.rectangle(0, STRIP_TOP, EDITOR_W, EDITOR_H - STRIP_TOP)
    cr.set_source(vgradient(STRIP_TOP, EDITOR_H, [(0.0, hex_rgb(0x1D2024)),
                                                   (1.0, hex_rgb(0x16181B))]))
    cr.fill()
    paint_grain(cr, 0, STRIP_TOP, EDITOR_W, EDITOR_H - STRIP_TOP, 1301, 0.03, 0.05, streak=6)
    line(cr, 0, STRIP_TOP - 0.5, EDITOR_W, STRIP_TOP - 0.5, HAIRLINE_DARK)
    line(cr, 0, STRIP_TOP + 0.5, EDITOR_W, STRIP_TOP + 0.5, with_alpha(WHITE, 0.06))

    # dividers between the spatial knobs and the gain
    div_x = (KNOB_SLIDERS["width"][0] + KNOB_SLIDERS["width"][2] + GAIN_SLIDER[0]) / 2.0
    div_x = round(div_x) + 0.5
    line(cr, div_x - 1, STRIP_TOP + 12, div_x - 1, EDITOR_H - 12, with_alpha((0, 0, 0, 1), 0.5))
    line(cr, div_x, STRIP_TOP + 12, div_x, EDITOR_H - 12, with_alpha(WHITE, 0.05))

    for name in ("azimuth", "elevation", "distance", "width"):
        slider = KNOB_SLIDERS[name]
        cx, cy = dark_knob_centre(slider)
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
        draw_knob_label(cr, text, slider)

    draw_gold_disc(cr)
    draw_knob_label(cr, text, GAIN_SLIDER)
    cr.restore()


def draw_knob_label(cr, text, slider):
    x, y = slider[0], slider[1]
    bx, by, bw, _ = VALUE_BOX
    cx = x + bx + bw / 2.0
    baseline = y + by - 6
    text.draw(cr, slider[4], cx, baseline, 7, TEXT, anchor="mb")
    line(cr, cx - 7, baseline + 3.5, cx + 7, baseline + 3.5, with_alpha(ACCENT, 0.5))


def draw_gold_disc(cr):
    cx, cy = gain_knob_centre()
    paint_gold_disc(cr, cx, cy, 35.5)


def draw_distance_disc(cr, text):
    cx, cy = PAD_CX, PAD_CY
    r_disc = PAD[2] / 2.0 - 1.5
    disc = paint_bevelled_disc(cr, cx, cy, r_disc, -40, -60, 10, EDITOR_W, EDITOR_H, 1401)

    # near zone inside 1 m
    near = cairo.RadialGradient(cx, cy, 0, cx, cy, METRE_PX)
    near.add_color_stop_rgba(0.0, *with_alpha(ACCENT, 0.02))
    near.add_color_stop_rgba(1.0, *with_alpha(ACCENT, 0.10))
    cr.set_source(near)
    cr.arc(cx, cy, METRE_PX, 0, 2 * math.pi)
    cr.fill()

    # cross-hair and diagonals
    r4 = 4 * METRE_PX
    cr.save()
    cr.set_line_width(1)
    for deg in (0, 90):
        x0, y0 = polar(cx, cy, r4, deg)
        x1, y1 = polar(cx, cy, r4, deg + 180)
        line(cr, x0, y0, x1, y1, with_alpha(WHITE, 0.16))
    cr.set_dash([2, 3])
    for deg in (45, 135):
        x0, y0 = polar(cx, cy, r4, deg)
        x1, y1 = polar(cx, cy, r4, deg + 180)
        set_source(cr, with_alpha(WHITE, 0.09))
        cr.move_to(x0, y0)
        cr.line_to(x1, y1)
        cr.stroke()
    cr.restore()

    # distance rings
    for m in (2, 3, 4):
        cr.arc(cx, cy, m * METRE_PX, 0, 2 * math.pi)
        set_source(cr, with_alpha(WHITE, 0.30 if m == 4 else 0.20))
        cr.set_line_width(1.2 if m == 4 else 1.0)
        cr.stroke()
    cr.arc(cx, cy, METRE_PX, 0, 2 * math.pi)
    set_source(cr, with_alpha(ACCENT, 0.85))
    cr.set_line_width(1.6)
    cr.stroke()

    # ring labels on the lower-right diagonal, knocked out of the rings
    for m in (1, 2, 3, 4):
        lx, ly = polar(cx, cy, m * METRE_PX, 135)
        label = "%d m" % m
        w = text.width(label, 6) + 6
        rounded_rect(cr, lx - w / 2, ly - 5.5, w, 11, 5.5)
        cr.set_source(disc)
        cr.fill()
        colour = with_alpha(ACCENT, 0.95) if m == 1 else with_alpha(TEXT_DIM, 0.9)
        text.draw(cr, label, lx, ly, 6, colour, anchor="mc")

    # direction marks just inside the 4 m ring, knocked out of the cross-hair
    rl = r4 - 13
    for deg, label in ((0, "0°"), (90, "90°"), (180, "180°"), (-90, "-90°")):
        lx, ly = polar(cx, cy, rl, deg)
        w = text.width(label, 6) + 7
        rounded_rect(cr, lx - w / 2, ly - 6, w, 12, 6)
        cr.set_source(disc)
        cr.fill_preserve()
        set_source(cr, with_alpha(WHITE, 0.12))
        cr.set_line_width(1)
        cr.stroke()
        text.draw(cr, label, lx + 1.0, ly, 6, TEXT if deg == 0 else TEXT_DIM, anchor="mc")
    for deg in (0, 90, 180, 270):
        x0, y0 = polar(cx, cy, r4 + 1, deg)
        x1, y1 = polar(cx, cy, r4 + 6, deg)
        line(cr, x0, y0, x1, y1, with_alpha(WHITE, 0.6), 1.2)
    for deg in range(0, 360, 15):
        # the cardinal ticks are drawn above; the "4 m" label sits where the 135 degree one would
        if deg % 90 == 0 or deg == 135:
            continue
        x0, y0 = polar(cx, cy, r4 + 1, deg)
        x1, y1 = polar(cx, cy, r4 + (4.5 if deg % 45 == 0 else 3.0), deg)
        line(cr, x0, y0, x1, y1, with_alpha(WHITE, 0.45 if deg % 45 == 0 else 0.28), 1.0)

    draw_head(cr, cx, cy)


def draw_head(cr, cx, cy):
    """Listener's head from above: nose up (front), ears left and right."""
    hx, hy = 11.5, 13.5
    cr.save()
    # soft shadow
    sh = cairo.RadialGradient(cx, cy + 2, 8, cx, cy + 2, 19)
    sh.add_color_stop_rgba(0, 0, 0, 0, 0.35)
    sh.add_color_stop_rgba(1, 0, 0, 0, 0)
    cr.set_source(sh)
    cr.arc(cx, cy + 2, 19, 0, 2 * math.pi)
    cr.fill()

    def head_path():
        cr.new_path()
        cr.save()
        cr.translate(cx, cy)
        cr.scale(hx, hy)
        cr.arc(0, 0, 1, 0, 2 * math.pi)
        cr.restore()

    def ear_path(side):
        cr.new_path()
        cr.save()
        cr.translate(cx + side * (hx + 0.3), cy + 0.5)
        cr.scale(2.6, 4.6)
        cr.arc(0, 0, 1, 0, 2 * math.pi)
        cr.restore()

    def nose_path():
        cr.new_path()
        cr.move_to(cx - 4.2, cy - hy + 2.2)
        cr.curve_to(cx - 2.2, cy - hy - 2.0, cx - 0.9, cy - hy - 4.8, cx, cy - hy - 5.2)
        cr.curve_to(cx + 0.9, cy - hy - 4.8, cx + 2.2, cy - hy - 2.0, cx + 4.2, cy - hy + 2.2)
        cr.close_path()

    fill = hex_rgb(0x5C6670)
    edge = with_alpha(WHITE, 0.9)
    cr.set_line_width(1.3)
    for side in (-1, 1):
        ear_path(side)
        set_source(cr, fill)
        cr.fill_preserve()
        set_source(cr, edge)
        cr.stroke()
    nose_path()
    set_source(cr, fill)
    cr.fill_preserve()
    set_source(cr, edge)
    cr.stroke()
    head_path()
    top = cairo.LinearGradient(0, cy - hy, 0, cy + hy)
    top.add_color_stop_rgba(0, *hex_rgb(0x76828D))
    top.add_color_stop_rgba(1, *hex_rgb(0x4E575F))
    cr.set_source(top)
    cr.fill_preserve()
    set_source(cr, edge)
    cr.stroke()
    # front marker
    set_source(cr, ACCENT)
    cr.arc(cx, cy - hy + 4.2, 1.3, 0, 2 * math.pi)
    cr.fill()
    cr.restore()


def draw_direction_grid(cr, text):
    x, y, w, h = DIRECTION_PAD
    cr.save()
    # recessed panel
    rounded_rect(cr, x - 2, y - 2, w + 4, h + 4, 4)
    set_source(cr, with_alpha((0, 0, 0, 1), 0.45))
    cr.fill()
    panel = cairo.RadialGradient(x + w / 2, y + h / 2, 20, x + w / 2, y + h / 2, w * 0.62)
    panel.add_color_stop_rgba(0.0, *hex_rgb(0x363D44))
    panel.add_color_stop_rgba(1.0, *hex_rgb(0x23282D))
    cr.rectangle(x, y, w, h)
    cr.set_source(panel)
    cr.fill()
    cr.save()
    cr.rectangle(x, y, w, h)
    cr.clip()
    paint_grain(cr, 0, 0, EDITOR_W, EDITOR_H, 1501, 0.035, 0.045)
    cr.restore()

    def ex(az):
        return x + (az + 180.0) / 360.0 * w

    def ey(el):
        return y + (90.0 - el) / 180.0 * h

    # rows
    for el in (72, 36, -36, -72):
        yy = round(ey(el)) + 0.5
        line(cr, x, yy, x + w, yy, with_alpha(WHITE, 0.14))
    # columns every 45 degrees (the outer two are the frame, 0 is an axis)
    for az in (-135, -90, -45, 45, 90, 135):
        xx = round(ex(az)) + 0.5
        strong = az in (-90, 90)
        line(cr, xx, y, xx, y + h, with_alpha(WHITE, 0.22 if strong else 0.12))
    # axes
    yh = round(ey(0)) + 0.5
    xf = round(ex(0)) + 0.5
    line(cr, x, yh, x + w, yh, with_alpha(ACCENT, 0.75), 1.2)
    line(cr, xf, y, xf, y + h, with_alpha(ACCENT, 0.55), 1.0)
    # frame (the outer columns at +-180 and the poles)
    cr.rectangle(x + 0.5, y + 0.5, w - 1, h - 1)
    set_source(cr, with_alpha(WHITE, 0.28))
    cr.set_line_width(1)
    cr.stroke()

    # direction words on the horizon
    def word(label, cxw, cyw, anchor, colour):
        tw = text.width(label, 6, 0.8)
        cap = 6
        if anchor[0] == "l":
            bx = cxw
        elif anchor[0] == "r":
            bx = cxw - tw
        else:
            bx = cxw - tw / 2
        rounded_rect(cr, round(bx) - 3.5, round(cyw - cap / 2) - 3.5, tw + 7, cap + 7, 3)
        cr.set_source(panel)
        cr.fill_preserve()
        set_source(cr, with_alpha(WHITE, 0.10))
        cr.set_line_width(1)
        cr.stroke()
        text.draw(cr, label, cxw, cyw, 6, colour, anchor=anchor[0] + "c", tracking=0.8)

    cyh = ey(0)
    word("BACK", x + 5, cyh, "l", TEXT_DIM)
    word("LEFT", ex(-90), cyh, "m", TEXT_DIM)
    word("FRONT", ex(0), cyh, "m", TEXT)
    word("RIGHT", ex(90), cyh, "m", TEXT_DIM)
    word("BACK", x + w - 5, cyh, "r", TEXT_DIM)
    word("UP", ex(0), y + 11, "m", TEXT_DIM)
    word("DOWN", ex(0), y + h - 11, "m", TEXT_DIM)

    # degree figures outside the grid
    for el in (72, 36, 0, -36, -72):
        colour = ACCENT if el == 0 else TEXT_FAINT
        text.draw(cr, "%d" % el, x - 4, ey(el), 5, colour, anchor="rc")
    for i in range(9):
        az = -180 + 45 * i
        colour = ACCENT if az == 0 else TEXT_FAINT
        text.draw(cr, "%d" % az, ex(az), y + h + 5, 5, colour, anchor="mt")
    cr.restore()


def build_editor(text, view, scale=1):
    surface, cr = new_canvas(EDITOR_W, EDITOR_H, scale)
    draw_surface(cr)
    if view == "top":
        draw_distance_disc(cr, text)
        draw_elevation_scale(cr, text)
    else:
        draw_direction_grid(cr, text)
    draw_meter_section(cr, text)
    draw_knob_strip(cr, text)
    draw_title_strip(cr, text)
    return to_pil(surface).convert("RGB")
