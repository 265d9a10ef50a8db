# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""The three knob filmstrips: 127 frames of 70 x 70 stacked top to bottom."""

import math
import random

import cairo
from PIL import Image

from .canvas import (
    clock_to_cairo, from_pil, grain_surface, line, new_canvas, polar, set_source, set_source_pixels,
    to_pil)
from .layout import KNOB_FRAME, KNOB_FRAMES, KNOB_SWEEP
from .palette import ACCENT, MARK_LIME, MARK_YELLOW, WHITE, hex_rgb, with_alpha


def knob_angle(p):
    return -KNOB_SWEEP + 2 * KNOB_SWEEP * p


def arc_clock(cr, cx, cy, r, deg0, deg1):
    """Arc between two clock angles, whichever order they come in."""
    a0, a1 = sorted((deg0, deg1))
    cr.new_sub_path()
    cr.arc(cx, cy, r, clock_to_cairo(a0), clock_to_cairo(a1))


class DarkKnob:
    """Dark knob with a thin white scale; the value arc is light blue."""

    C = KNOB_FRAME / 2.0
    R_SCALE = 26.0
    R_BODY = 20.5
    R_CAP = 18.6

    def __init__(self, bipolar):
        self.bipolar = bipolar
        self.grain = grain_surface(128, 128, 2101, 0.18, 0.26)

    def frame(self, cr, k):
        p = k / (KNOB_FRAMES - 1.0)
        deg = knob_angle(p)
        c = self.C
        self.draw_scale(cr)
        # value arc
        start = 0.0 if self.bipolar else -KNOB_SWEEP
        if abs(deg - start) > 0.05:
            arc_clock(cr, c, c, self.R_SCALE, start, deg)
            cr.set_line_cap(cairo.LINE_CAP_BUTT)
            cr.set_line_width(2.6)
            set_source(cr, ACCENT)
            cr.stroke()
        # resting mark: 12 o'clock for bipolar, start of scale for unipolar
        if (self.bipolar and k == (KNOB_FRAMES - 1) // 2) or (not self.bipolar and k == 0):
            mx, my = polar(c, c, self.R_SCALE, start)
            set_source(cr, (0, 0, 0, 0.6))
            cr.arc(mx, my, 2.4, 0, 2 * math.pi)
            cr.fill()
            set_source(cr, MARK_YELLOW)
            cr.arc(mx, my, 1.9, 0, 2 * math.pi)
            cr.fill()
        self.draw_body(cr, deg)

    def draw_scale(self, cr):
        c = self.C
        arc_clock(cr, c, c, self.R_SCALE, -KNOB_SWEEP, KNOB_SWEEP)
        cr.set_line_width(1.0)
        set_source(cr, with_alpha(WHITE, 0.75))
        cr.stroke()
        for i in range(11):
            deg = -KNOB_SWEEP + i * 2 * KNOB_SWEEP / 10.0
            major = i in (0, 5, 10)
            x0, y0 = polar(c, c, self.R_SCALE + 0.5, deg)
            x1, y1 = polar(c, c, self.R_SCALE + (3.6 if major else 2.6), deg)
            line(cr, x0, y0, x1, y1, with_alpha(WHITE, 0.85 if major else 0.6),
                 1.1 if major else 0.9)

    def draw_body(self, cr, deg):
        c = self.C
        # shadow
        sh = cairo.RadialGradient(c, c + 1.5, self.R_BODY - 2, c, c + 1.5, self.R_BODY + 3)
        sh.add_color_stop_rgba(0, 0, 0, 0, 0.7)
        sh.add_color_stop_rgba(1, 0, 0, 0, 0)
        cr.set_source(sh)
        cr.arc(c, c + 1.5, self.R_BODY + 3, 0, 2 * math.pi)
        cr.fill()
        # black rim with a little edge light
        cr.arc(c, c, self.R_BODY, 0, 2 * math.pi)
        set_source(cr, hex_rgb(0x050607))
        cr.fill()
        rim = cairo.LinearGradient(0, c - self.R_BODY, 0, c + self.R_BODY)
        rim.add_color_stop_rgba(0, 1, 1, 1, 0.28)
        rim.add_color_stop_rgba(0.5, 1, 1, 1, 0.0)
        rim.add_color_stop_rgba(1, 1, 1, 1, 0.08)
        cr.set_source(rim)
        cr.arc(c, c, self.R_BODY - 0.5, 0, 2 * math.pi)
        cr.set_line_width(1.0)
        cr.stroke()
        # textured cap
        cap = cairo.LinearGradient(0, c - self.R_CAP, 0, c + self.R_CAP)
        cap.add_color_stop_rgba(0, *hex_rgb(0x3A3F46))
        cap.add_color_stop_rgba(1, *hex_rgb(0x1B1E22))
        cr.arc(c, c, self.R_CAP, 0, 2 * math.pi)
        cr.set_source(cap)
        cr.fill_preserve()
        cr.save()
        cr.clip()
        grain = cairo.SurfacePattern(self.grain)
        grain.set_filter(cairo.FILTER_GOOD)
        m = cairo.Matrix()
        m.translate(64, 64)
        m.scale(2.0, 2.0)                 # two grains per pixel: a fine, soft tooth
        m.rotate(-math.radians(deg))
        m.translate(-c, -c)
        grain.set_matrix(m)
        cr.set_source(grain)
        cr.paint()
        cr.restore()
        sheen = cairo.RadialGradient(c - 5, c - 8, 1, c, c, self.R_CAP)
        sheen.add_color_stop_rgba(0, 1, 1, 1, 0.10)
        sheen.add_color_stop_rgba(1, 1, 1, 1, 0.0)
        cr.set_source(sheen)
        cr.arc(c, c, self.R_CAP, 0, 2 * math.pi)
        cr.fill()
        cr.arc(c, c, self.R_CAP - 0.5, 0, 2 * math.pi)
        set_source(cr, (0, 0, 0, 0.6))
        cr.set_line_width(1.0)
        cr.stroke()
        # thin inner circle
        cr.arc(c, c, 13.0, 0, 2 * math.pi)
        set_source(cr, with_alpha(ACCENT, 0.85))
        cr.set_line_width(1.0)
        cr.stroke()
        # pointer
        x1, y1 = polar(c, c, self.R_CAP - 1.8, deg)
        line(cr, c, c, x1, y1, (0, 0, 0, 0.55), 3.4, cairo.LINE_CAP_ROUND)
        line(cr, c, c, x1, y1, ACCENT, 2.0, cairo.LINE_CAP_ROUND)
        cr.arc(c, c, 2.2, 0, 2 * math.pi)
        set_source(cr, ACCENT)
        cr.fill()


class GainKnob:
    """Silver spun-metal knob inside a dark ring of fine light-blue ticks."""

    C = KNOB_FRAME / 2.0
    R_RING = 32.0
    R_KNOB = 21.5

    def __init__(self, scale=1):
        self.scale = scale
        self.metal = from_pil(self.spun_metal())

    def spun_metal(self):
        """Turned-aluminium cap: concentric fine lines plus fixed reflections."""
        ss = 4
        samples = ss * self.scale         # per editor pixel
        size = KNOB_FRAME * samples
        rng = random.Random(3101)
        rings = [rng.random() for _ in range(int(self.R_KNOB * ss * 2) + 8)]
        c = size / 2.0
        pix = bytearray(size * size * 3)
        for j in range(size):
            dy = (j + 0.5 - c) / samples
            for i in range(size):
                dx = (i + 0.5 - c) / samples
                r = math.hypot(dx, dy)
                phi = math.atan2(dy, dx)
                ring = rings[min(len(rings) - 1, int(r * 2))] - 0.5
                light = 0.60 + 0.24 * abs(math.cos(phi + 0.55)) ** 6 \
                    + 0.10 * abs(math.cos(phi - 0.9)) ** 2 \
                    - 0.07 * (r / self.R_KNOB) ** 2 - 0.06 * dy / self.R_KNOB \
                    + 0.07 * ring
                v = max(0.0, min(1.0, light))
                o = (j * size + i) * 3
                pix[o] = int(v * 236)
                pix[o + 1] = int(v * 240)
                pix[o + 2] = int(v * 246)
        img = Image.frombytes("RGB", (size, size), bytes(pix))
        return img.resize((KNOB_FRAME * self.scale, KNOB_FRAME * self.scale), Image.LANCZOS)

    def frame(self, cr, k):
        p = k / (KNOB_FRAMES - 1.0)
        deg = knob_angle(p)
        c = self.C
        # dark ring
        cr.arc(c, c, self.R_RING, 0, 2 * math.pi)
        ring = cairo.RadialGradient(c, c, self.R_KNOB, c, c, self.R_RING)
        ring.add_color_stop_rgba(0.0, *hex_rgb(0x0B0C0E))
        ring.add_color_stop_rgba(1.0, *hex_rgb(0x1C2024))
        cr.set_source(ring)
        cr.fill()
        cr.arc(c, c, self.R_RING - 0.5, 0, 2 * math.pi)
        set_source(cr, (0, 0, 0, 0.9))
        cr.set_line_width(1.0)
        cr.stroke()
        cr.arc(c, c, self.R_RING - 1.5, math.radians(200), math.radians(340))
        set_source(cr, with_alpha(WHITE, 0.07))
        cr.stroke()
        # fine ticks; those up to the pointer glow
        n = 37
        for i in range(n):
            t = -KNOB_SWEEP + i * 2 * KNOB_SWEEP / (n - 1.0)
            major = i % 6 == 0
            lit = t <= deg + 0.01
            r0 = self.R_KNOB + 2.3
            r1 = self.R_RING - (2.0 if major else 3.6)
            x0, y0 = polar(c, c, r0, t)
            x1, y1 = polar(c, c, r1, t)
            alpha = 1.0 if lit else 0.32
            line(cr, x0, y0, x1, y1, with_alpha(ACCENT, alpha), 1.0 if major else 0.8)
        # min / max marks under the knob
        x0, y0 = polar(c, c, 28.0, -153)
        line(cr, x0 - 2.2, y0, x0 + 2.2, y0, with_alpha(WHITE, 0.8), 1.2, cairo.LINE_CAP_ROUND)
        x1, y1 = polar(c, c, 28.0, 153)
        set_source(cr, with_alpha(WHITE, 0.8))
        cr.arc(x1, y1, 1.3, 0, 2 * math.pi)
        cr.fill()
        # centre mark (unity) only at the middle frame
        if k == (KNOB_FRAMES - 1) // 2:
            set_source(cr, (0, 0, 0, 0.5))
            cr.rectangle(c - 4.2, 0.8, 8.4, 3.2)
            cr.fill()
            set_source(cr, MARK_LIME)
            cr.rectangle(c - 3.5, 1.3, 7.0, 1.6)
            cr.fill()
            cr.rectangle(c - 0.8, 2.9, 1.6, 3.2)
            cr.fill()
        # knob shadow
        sh = cairo.RadialGradient(c, c + 1.5, self.R_KNOB - 2, c, c + 1.5, self.R_KNOB + 2.5)
        sh.add_color_stop_rgba(0, 0, 0, 0, 0.85)
        sh.add_color_stop_rgba(1, 0, 0, 0, 0)
        cr.set_source(sh)
        cr.arc(c, c + 1.5, self.R_KNOB + 2.5, 0, 2 * math.pi)
        cr.fill()
        # metal
        cr.arc(c, c, self.R_KNOB, 0, 2 * math.pi)
        set_source_pixels(cr, self.metal, 0, 0)
        cr.fill()
        bevel = cairo.LinearGradient(0, c - self.R_KNOB, 0, c + self.R_KNOB)
        bevel.add_color_stop_rgba(0, 1, 1, 1, 0.75)
        bevel.add_color_stop_rgba(0.5, 1, 1, 1, 0.1)
        bevel.add_color_stop_rgba(1, 0, 0, 0, 0.55)
        cr.set_source(bevel)
        cr.arc(c, c, self.R_KNOB - 0.6, 0, 2 * math.pi)
        cr.set_line_width(1.2)
        cr.stroke()
        cr.arc(c, c, self.R_KNOB, 0, 2 * math.pi)
        set_source(cr, (0.05, 0.05, 0.06, 0.9))
        cr.set_line_width(0.8)
        cr.stroke()
        # pointer engraved into the cap
        x0, y0 = polar(c, c, 7.0, deg)
        x1, y1 = polar(c, c, self.R_KNOB - 3.0, deg)
        line(cr, x0, y0, x1, y1, (0.05, 0.07, 0.09, 0.85), 3.6, cairo.LINE_CAP_ROUND)
        line(cr, x0, y0, x1, y1, ACCENT, 2.0, cairo.LINE_CAP_ROUND)


def build_filmstrip(knob, scale=1):
    surface, cr = new_canvas(KNOB_FRAME, KNOB_FRAME * KNOB_FRAMES, scale)
    for k in range(KNOB_FRAMES):
        cr.save()
        cr.rectangle(0, k * KNOB_FRAME, KNOB_FRAME, KNOB_FRAME)
        cr.clip()
        cr.translate(0, k * KNOB_FRAME)
        cr.new_path()
        knob.frame(cr, k)
        cr.restore()
    return to_pil(surface)
