#!/usr/bin/env python3
# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Generate every bitmap the Corvane editor embeds.

Usage:
    python3 tools/make_artwork.py --out <dir> --font <Roboto-Regular.ttf>
                                  [--contact-sheet <png>]

Everything is drawn from scratch: vector shapes with pycairo, lettering with
Roboto Regular rendered through Pillow/FreeType.  The output is byte-for-byte
reproducible: textures come from fixed seeds, PNGs carry no timestamps and
JPEGs use a fixed quality and chroma setting.

Requires only Debian's python3-pil and python3-cairo.
"""

import argparse
import math
import os
import random
import sys

try:
    import cairo
    from PIL import Image, ImageChops, ImageDraw, ImageFont
except ImportError as exc:
    sys.exit("make_artwork.py needs pycairo and Pillow (Debian: python3-cairo, "
             "python3-pil; run it with /usr/bin/python3): %s" % exc)

# ---------------------------------------------------------------------------
# Palette
# ---------------------------------------------------------------------------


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

# ---------------------------------------------------------------------------
# Editor geometry (pixels, matches the C++ layout)
# ---------------------------------------------------------------------------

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
ELEV_TRACK_INSET = 8                          # thumb travel inset of the slider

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


# ---------------------------------------------------------------------------
# Cairo / Pillow plumbing
# ---------------------------------------------------------------------------


def new_canvas(width, height):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width, height)
    cr = cairo.Context(surface)
    cr.set_antialias(cairo.ANTIALIAS_BEST)
    return surface, cr


def to_pil(surface):
    """Cairo ARGB32 (premultiplied) -> straight-alpha RGBA Pillow image."""
    surface.flush()
    return Image.frombuffer("RGBA", (surface.get_width(), surface.get_height()),
                            bytes(surface.get_data()), "raw", "BGRa",
                            surface.get_stride(), 1).copy()


def from_pil(image):
    """Pillow image -> cairo ARGB32 surface (keeps the backing buffer alive)."""
    image = image.convert("RGBA")
    r, g, b, a = image.split()
    r, g, b = (ImageChops.multiply(c, a) for c in (r, g, b))
    data = bytearray(Image.merge("RGBA", (b, g, r, a)).tobytes())
    surface = cairo.ImageSurface.create_for_data(
        data, cairo.FORMAT_ARGB32, image.width, image.height, image.width * 4)
    return surface


def mask_from_l(image):
    """Pillow 'L' image -> cairo A8 surface usable as a mask."""
    w, h = image.size
    stride = cairo.ImageSurface.format_stride_for_width(cairo.FORMAT_A8, w)
    data = bytearray(stride * h)
    raw = image.tobytes()
    for row in range(h):
        data[row * stride:row * stride + w] = raw[row * w:(row + 1) * w]
    surface = cairo.ImageSurface.create_for_data(data, cairo.FORMAT_A8, w, h, stride)
    return surface


def save_png(image, path):
    image.save(path, "PNG", optimize=False, compress_level=9)


def save_jpeg(image, path):
    image.convert("RGB").save(path, "JPEG", quality=92, subsampling=0,
                              optimize=False, progressive=False)


def set_source(cr, rgba):
    cr.set_source_rgba(*rgba)


def rounded_rect(cr, x, y, w, h, r):
    r = min(r, w / 2.0, h / 2.0)
    cr.new_sub_path()
    cr.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    cr.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    cr.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    cr.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
    cr.close_path()


def line(cr, x0, y0, x1, y1, rgba, width=1.0, cap=cairo.LINE_CAP_BUTT):
    cr.save()
    cr.set_line_cap(cap)
    cr.set_line_width(width)
    set_source(cr, rgba)
    cr.move_to(x0, y0)
    cr.line_to(x1, y1)
    cr.stroke()
    cr.restore()


def vgradient(y0, y1, stops):
    pattern = cairo.LinearGradient(0, y0, 0, y1)
    for offset, rgba in stops:
        pattern.add_color_stop_rgba(offset, *rgba)
    return pattern


def clock_to_cairo(deg):
    """Angle in degrees clockwise from 12 o'clock -> cairo radians."""
    return math.radians(deg - 90.0)


def polar(cx, cy, radius, deg):
    a = clock_to_cairo(deg)
    return cx + radius * math.cos(a), cy + radius * math.sin(a)


# ---------------------------------------------------------------------------
# Lettering (Roboto Regular via FreeType)
# ---------------------------------------------------------------------------


class Lettering:
    """Renders Roboto into cairo through Pillow's FreeType binding.

    Sizes are given as the height of the capitals in pixels, which is what
    matters when fitting lettering into a layout.  Words are rendered at four
    times the size and box-filtered down, which keeps the true advance widths
    (FreeType's hinting would otherwise round every advance to whole pixels
    and make small lettering uneven).  Single glyphs can use the hinted
    renderer directly for the crispest possible stems.
    """

    SS = 4
    CAP_RATIO = 1456.0 / 2048.0       # Roboto capital height per em

    def __init__(self, font_path):
        self.path = font_path
        self._cache = {}

    def font(self, px):
        if px not in self._cache:
            self._cache[px] = ImageFont.truetype(
                self.path, px, layout_engine=ImageFont.Layout.BASIC)
        return self._cache[px]

    def big_font(self, cap):
        """Font at SS x scale whose capitals are cap pixels high once reduced."""
        return self.font(int(round(cap * self.SS / self.CAP_RATIO)))

    def width(self, text, cap, tracking=0.0):
        f = self.big_font(cap)
        if not tracking:
            return f.getlength(text) / self.SS
        return (sum(f.getlength(c) for c in text) / self.SS
                + tracking * (len(text) - 1))

    def cap_height(self, cap):
        return -self.big_font(cap).getbbox("H", anchor="ls")[1] / float(self.SS)

    def draw(self, cr, text, x, y, cap, rgba, anchor="lb", tracking=0.0,
             angle=0.0, hinted=False):
        """Draw text at (x, y).

        anchor: horizontal l/m/r, vertical b (baseline), c (middle of the
        capitals) or t (top of the capitals).  angle rotates (degrees,
        clockwise) about the anchor point.
        """
        if hinted:
            width = self.font(int(round(cap / self.CAP_RATIO))).getlength(text)
        else:
            width = self.width(text, cap, tracking)
        dx = {"l": 0.0, "m": -width / 2.0, "r": -width}[anchor[0]]
        dy = {"b": 0.0, "c": cap / 2.0, "t": float(cap)}[anchor[1]]
        cr.save()
        set_source(cr, rgba)
        if angle:
            cr.translate(x, y)
            cr.rotate(math.radians(angle))
            bx, by = dx, dy
        else:
            bx, by = x + dx, y + dy
        # whole-pixel baseline keeps the horizontal edges of letters crisp
        by = round(by)
        if hinted:
            ix = round(bx)
            mask, origin = self._render_hinted(text, cap)
        else:
            # the sub-pixel part of the pen position goes into the rendering
            ix = math.floor(bx)
            mask, origin = self._render_smooth(text, cap, tracking, bx - ix)
        cr.mask_surface(mask_from_l(mask), ix - origin[0], by - origin[1])
        cr.restore()

    def _render_smooth(self, text, cap, tracking, shift=0.0):
        ss = self.SS
        f = self.big_font(cap)
        ascent, descent = f.getmetrics()
        margin = 2
        top = int(math.ceil(ascent / float(ss)))
        bottom = int(math.ceil(descent / float(ss)))
        w = int(math.ceil(self.width(text, cap, tracking))) + 2 * margin + 2
        h = top + bottom + 2 * margin
        img = Image.new("L", (w * ss, h * ss), 0)
        d = ImageDraw.Draw(img)
        pen = margin * ss + int(round(shift * ss))
        base = (margin + top) * ss
        if tracking:
            for ch in text:
                d.text((int(round(pen)), base), ch, font=f, fill=255, anchor="ls")
                pen += f.getlength(ch) + tracking * ss
        else:
            d.text((pen, base), text, font=f, fill=255, anchor="ls")
        return img.reduce(ss), (margin, margin + top)

    def _render_hinted(self, text, cap):
        f = self.font(int(round(cap / self.CAP_RATIO)))
        ascent, descent = f.getmetrics()
        margin = 2
        w = int(math.ceil(f.getlength(text))) + 2 * margin
        img = Image.new("L", (w, ascent + descent + 2 * margin), 0)
        ImageDraw.Draw(img).text((margin, margin + ascent), text, font=f,
                                 fill=255, anchor="ls")
        return img, (margin, margin + ascent)


# ---------------------------------------------------------------------------
# Textures
# ---------------------------------------------------------------------------


def noise_image(width, height, seed):
    """Uniform grey noise as an 'L' image (deterministic)."""
    rng = random.Random(seed)
    return Image.frombytes("L", (width, height), rng.randbytes(width * height))


def grain_surface(width, height, seed, light=0.10, dark=0.16, streak=1):
    """Transparent fleck texture: light and dark grains, optionally brushed
    horizontally (streak > 1 stretches the noise)."""
    base = noise_image(max(1, width // streak), height, seed)
    if streak > 1:
        base = base.resize((width, height), Image.BILINEAR)
    data = base.tobytes()
    out = bytearray(width * height * 4)
    for i, v in enumerate(data):
        t = (v - 127.5) / 127.5
        if t >= 0:
            a = int(round(255 * light * t))
            out[i * 4:i * 4 + 4] = bytes((a, a, a, a))        # premultiplied white
        else:
            a = int(round(255 * dark * -t))
            out[i * 4:i * 4 + 4] = bytes((0, 0, 0, a))
    surface = cairo.ImageSurface.create_for_data(
        out, cairo.FORMAT_ARGB32, width, height, width * 4)
    return surface


# ---------------------------------------------------------------------------
# Shared editor pieces
# ---------------------------------------------------------------------------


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


def draw_surface(cr):
    """Dark graphite body with a faint brushed grain."""
    cr.set_source(vgradient(0, EDITOR_H, [(0.0, GRAPHITE_TOP), (1.0, GRAPHITE_BOTTOM)]))
    cr.paint()
    # soft top-left light
    glow = cairo.RadialGradient(150, 120, 10, 150, 120, 520)
    glow.add_color_stop_rgba(0.0, 1, 1, 1, 0.035)
    glow.add_color_stop_rgba(1.0, 1, 1, 1, 0.0)
    cr.set_source(glow)
    cr.paint()
    cr.set_source_surface(grain_surface(EDITOR_W, EDITOR_H, 1101, 0.035, 0.06, streak=6), 0, 0)
    cr.paint()
    cr.set_source_surface(grain_surface(EDITOR_W, EDITOR_H, 1102, 0.02, 0.03), 0, 0)
    cr.paint()


def draw_title_strip(cr, text):
    cr.save()
    cr.rectangle(0, 0, EDITOR_W, TITLE_H)
    cr.set_source(vgradient(0, TITLE_H, [(0.0, hex_rgb(0x32373E)), (1.0, hex_rgb(0x24282D))]))
    cr.fill()
    cr.set_source_surface(grain_surface(EDITOR_W, TITLE_H, 1201, 0.03, 0.05, streak=8), 0, 0)
    cr.paint()
    line(cr, 0, 0.5, EDITOR_W, 0.5, with_alpha(WHITE, 0.08))
    line(cr, 0, TITLE_H - 0.5, EDITOR_W, TITLE_H - 0.5, HAIRLINE_DARK)
    line(cr, 0, TITLE_H + 0.5, EDITOR_W, TITLE_H + 0.5, with_alpha(WHITE, 0.05))
    # logo: emblem + name, the whole block is the clickable logo area
    draw_product_emblem(cr, 17, 14, 8.0)
    text.draw(cr, "Corvane", 32, 19, 11, TEXT)
    name_end = 32 + text.width("Corvane", 11)
    sep = round(name_end + 7) + 0.5
    line(cr, sep, 8, sep, 21, with_alpha(TEXT_DIM, 0.45))
    text.draw(cr, "AMBI PANNER", sep + 6.5, 14, 5, TEXT_DIM, anchor="lc", tracking=0.9)
    # maker name on the right, clear of the options gear
    text.draw(cr, "KESTRUNE", GEAR_BOX[0] - 12, 14, 6, TEXT_FAINT, anchor="rc", tracking=1.6)
    cr.restore()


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
    for i in range(7):
        ty = round(top + (bottom - top) * i / 6.0) + 0.5
        horizon = i == 3
        length = 7 if i in (0, 6) or horizon else 5
        rgba = with_alpha(ACCENT, 0.95) if horizon else with_alpha(TEXT_DIM, 0.7)
        line(cr, cx - 5 - length, ty, cx - 5, ty, rgba)
        line(cr, cx + 5, ty, cx + 5 + length, ty, rgba)
        if i in (1, 2, 4, 5):
            for j in (-1, 1):
                sub = round(top + (bottom - top) * (i + j * 0.5) / 6.0) + 0.5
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
    cr.set_source_surface(grain_surface(EDITOR_W, EDITOR_H - STRIP_TOP, 1301, 0.03, 0.05,
                                        streak=6), 0, STRIP_TOP)
    cr.paint()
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
    r = 35.5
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
    # fine turned rings on the gold
    for i in range(6):
        rr = r - 0.8 - i * 0.9
        cr.arc(cx, cy, rr, 0, 2 * math.pi)
        set_source(cr, (1, 1, 1, 0.10) if i % 2 else (0, 0, 0, 0.10))
        cr.set_line_width(0.5)
        cr.stroke()
    cr.arc(cx, cy, r - 0.5, 0, 2 * math.pi)
    set_source(cr, (0.25, 0.17, 0.03, 0.8))
    cr.set_line_width(1)
    cr.stroke()


# ---------------------------------------------------------------------------
# Editor backgrounds
# ---------------------------------------------------------------------------


def draw_distance_disc(cr, text):
    cx, cy = PAD_CX, PAD_CY
    r_disc = PAD[2] / 2.0 - 1.5

    # drop shadow and bevel
    shadow = cairo.RadialGradient(cx, cy + 3, r_disc - 6, cx, cy + 3, r_disc + 6)
    shadow.add_color_stop_rgba(0, 0, 0, 0, 0.55)
    shadow.add_color_stop_rgba(1, 0, 0, 0, 0)
    cr.set_source(shadow)
    cr.arc(cx, cy + 3, r_disc + 6, 0, 2 * math.pi)
    cr.fill()

    disc = cairo.RadialGradient(cx - 40, cy - 60, 10, cx, cy, r_disc)
    disc.add_color_stop_rgba(0.0, *hex_rgb(0x535C66))
    disc.add_color_stop_rgba(0.7, *hex_rgb(0x434A52))
    disc.add_color_stop_rgba(1.0, *hex_rgb(0x373D44))
    cr.set_source(disc)
    cr.arc(cx, cy, r_disc, 0, 2 * math.pi)
    cr.fill()
    cr.save()
    cr.arc(cx, cy, r_disc, 0, 2 * math.pi)
    cr.clip()
    cr.set_source_surface(grain_surface(EDITOR_W, EDITOR_H, 1401, 0.04, 0.05), 0, 0)
    cr.paint()
    cr.restore()

    rim = cairo.LinearGradient(0, cy - r_disc, 0, cy + r_disc)
    rim.add_color_stop_rgba(0.0, 1, 1, 1, 0.22)
    rim.add_color_stop_rgba(0.5, 1, 1, 1, 0.04)
    rim.add_color_stop_rgba(1.0, 0, 0, 0, 0.4)
    cr.set_source(rim)
    cr.set_line_width(1.5)
    cr.arc(cx, cy, r_disc - 0.75, 0, 2 * math.pi)
    cr.stroke()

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
        if deg % 90 == 0:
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
    cr.set_source_surface(grain_surface(EDITOR_W, EDITOR_H, 1501, 0.035, 0.045), 0, 0)
    cr.paint()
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


def build_editor(text, view):
    surface, cr = new_canvas(EDITOR_W, EDITOR_H)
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


# ---------------------------------------------------------------------------
# Knob filmstrips
# ---------------------------------------------------------------------------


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

    def __init__(self):
        self.metal = from_pil(self.spun_metal())

    def spun_metal(self):
        """Turned-aluminium cap: concentric fine lines plus fixed reflections."""
        ss = 4
        size = KNOB_FRAME * ss
        rng = random.Random(3101)
        rings = [rng.random() for _ in range(int(self.R_KNOB * ss * 2) + 8)]
        c = size / 2.0
        pix = bytearray(size * size * 3)
        for j in range(size):
            dy = (j + 0.5 - c) / ss
            for i in range(size):
                dx = (i + 0.5 - c) / ss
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
        return img.resize((KNOB_FRAME, KNOB_FRAME), Image.LANCZOS)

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
        cr.set_source_surface(self.metal, 0, 0)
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


def build_filmstrip(knob):
    surface, cr = new_canvas(KNOB_FRAME, KNOB_FRAME * KNOB_FRAMES)
    for k in range(KNOB_FRAMES):
        cr.save()
        cr.rectangle(0, k * KNOB_FRAME, KNOB_FRAME, KNOB_FRAME)
        cr.clip()
        cr.translate(0, k * KNOB_FRAME)
        cr.new_path()
        knob.frame(cr, k)
        cr.restore()
    return to_pil(surface)


# ---------------------------------------------------------------------------
# Meter colour strip
# ---------------------------------------------------------------------------


def build_vu_meter():
    """10 x 143 opaque colour ramp, one colour per row (top = loudest)."""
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
    return img


# ---------------------------------------------------------------------------
# Small icons
# ---------------------------------------------------------------------------


def build_gear():
    surface, cr = new_canvas(22, 22)
    c = 11.0
    teeth = 8
    r_out, r_root, r_hole = 10.2, 7.6, 3.1
    cr.new_path()
    for i in range(teeth):
        base = i * 360.0 / teeth
        half_top, half_root = 11.0, 17.0
        pts = [(r_root, base - 22.5 + 2.0), (r_root, base - half_root),
               (r_out, base - half_top), (r_out, base + half_top),
               (r_root, base + half_root)]
        for j, (r, d) in enumerate(pts):
            x, y = polar(c, c, r, d)
            if i == 0 and j == 0:
                cr.move_to(x, y)
            else:
                cr.line_to(x, y)
        a0 = clock_to_cairo(base + half_root)
        a1 = clock_to_cairo(base + 360.0 / teeth - half_root)
        cr.arc(c, c, r_root, a0, a1)
    cr.close_path()
    cr.new_sub_path()
    cr.arc(c, c, r_hole, 0, 2 * math.pi)
    cr.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    set_source(cr, WHITE)
    cr.fill()
    return to_pil(surface)


def build_view_grid():
    surface, cr = new_canvas(19, 19)
    rounded_rect(cr, 0.5, 0.5, 18, 18, 4)
    cr.set_source(vgradient(0, 19, [(0, hex_rgb(0x2A86F7)), (1, hex_rgb(0x0A62D0))]))
    cr.fill_preserve()
    set_source(cr, with_alpha(hex_rgb(0x04316A), 0.9))
    cr.set_line_width(1)
    cr.stroke()
    line(cr, 4, 9.5, 15, 9.5, WHITE, 1.0)
    line(cr, 9.5, 4, 9.5, 15, WHITE, 1.0)
    return to_pil(surface)


def build_view_circle():
    surface, cr = new_canvas(19, 19)
    cr.arc(9.5, 9.5, 9.0, 0, 2 * math.pi)
    cr.set_source(vgradient(0, 19, [(0, hex_rgb(0x2A86F7)), (1, hex_rgb(0x0A62D0))]))
    cr.fill_preserve()
    set_source(cr, with_alpha(hex_rgb(0x04316A), 0.9))
    cr.set_line_width(1)
    cr.stroke()
    cr.arc(9.5, 9.5, 2.4, 0, 2 * math.pi)
    set_source(cr, WHITE)
    cr.fill()
    return to_pil(surface)


def build_caption(text, letters, centres, width):
    """Tiny grey channel letters, each centred over its meter.

    Each glyph is rendered with FreeType's hinting (crisp stems at this size)
    and placed so that the middle of its ink sits on the meter's centre."""
    img = Image.new("RGBA", (width, 7), (0, 0, 0, 0))
    grey = (168, 176, 184)
    for ch, cx in zip(letters, centres):
        mask, origin = text._render_hinted(ch, 7)
        left, top, right, bottom = mask.getbbox()
        glyph = mask.crop((left, top, right, bottom))
        baseline_row = origin[1] - top          # rows of ink above the baseline
        # ink centre on cx (ties go right); never leave the image
        x0 = int(math.floor(cx - (right - left) / 2.0 + 0.5))
        x0 = max(0, min(width - (right - left), x0))
        y0 = 7 - baseline_row
        layer = Image.new("RGBA", glyph.size, grey + (0,))
        layer.putalpha(glyph)
        img.alpha_composite(layer, (x0, y0))
    return img


def eye_path(cr):
    cr.new_path()
    cr.move_to(4.0, 12.0)
    cr.curve_to(7.5, 6.2, 16.5, 6.2, 20.0, 12.0)
    cr.curve_to(16.5, 17.8, 7.5, 17.8, 4.0, 12.0)
    cr.close_path()


def build_eye(hidden):
    surface, cr = new_canvas(24, 24)
    rounded_rect(cr, 0.5, 0.5, 23, 23, 5)
    cr.set_source(vgradient(0, 24, [(0, hex_rgb(0xEEF1F4)), (1, hex_rgb(0xD3D9DF))]))
    cr.fill_preserve()
    set_source(cr, hex_rgb(0x8D969F))
    cr.set_line_width(1)
    cr.stroke()
    ink = hex_rgb(0x8A9199) if hidden else hex_rgb(0x0A0B0C)
    eye_path(cr)
    set_source(cr, ink)
    cr.set_line_width(1.6)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.stroke()
    cr.arc(12, 12, 3.3, 0, 2 * math.pi)
    set_source(cr, ink)
    cr.fill()
    cr.arc(13.0, 11.0, 0.9, 0, 2 * math.pi)
    set_source(cr, hex_rgb(0xE8ECEF))
    cr.fill()
    if hidden:
        line(cr, 5.5, 18.5, 18.5, 5.5, hex_rgb(0xE2E6EA), 3.6, cairo.LINE_CAP_ROUND)
        line(cr, 5.5, 18.5, 18.5, 5.5, ink, 1.6, cairo.LINE_CAP_ROUND)
    return to_pil(surface)


# ---------------------------------------------------------------------------
# About card
# ---------------------------------------------------------------------------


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


def build_about_card(text):
    w, h = 220, 280
    surface, cr = new_canvas(w, h)
    rounded_rect(cr, 0.5, 0.5, w - 1, h - 1, 12)
    cr.set_source(vgradient(0, h, [(0, hex_rgb(0x30353C)), (0.5, hex_rgb(0x24282D)),
                                   (1, hex_rgb(0x1A1D21))]))
    cr.fill_preserve()
    cr.save()
    cr.clip()
    cr.set_source_surface(grain_surface(w, h, 4101, 0.03, 0.05, streak=6), 0, 0)
    cr.paint()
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


# ---------------------------------------------------------------------------
# Contact sheet
# ---------------------------------------------------------------------------


def knob_frame(strip, k):
    return strip.crop((0, k * KNOB_FRAME, KNOB_FRAME, (k + 1) * KNOB_FRAME))


def mock_editor(images, view, text):
    """Composite the background with runtime parts at their exact bounds."""
    ed = images["GUI_top.jpg" if view == "top" else "GUI_cote.jpg"].convert("RGBA")

    def dark(strip, k, slider):
        fr = knob_frame(strip, k).crop((5, 5, 65, 65)).resize((48, 48), Image.LANCZOS)
        ed.alpha_composite(fr, (slider[0] + DARK_KNOB_OFFSET[0], slider[1] + DARK_KNOB_OFFSET[1]))

    centre = images["bouton_AW_Centre0_70x70_V3.png"]
    uni = images["bouton_AW_70x70.png"]
    dark(centre, 40, KNOB_SLIDERS["azimuth"])
    dark(centre, 63, KNOB_SLIDERS["elevation"])
    dark(uni, 30, KNOB_SLIDERS["distance"])
    dark(uni, 126, KNOB_SLIDERS["width"])
    ed.alpha_composite(knob_frame(images["bouton_G_70x70.png"], 63),
                       (GAIN_SLIDER[0] + GAIN_KNOB_OFFSET[0], GAIN_SLIDER[1] + GAIN_KNOB_OFFSET[1]))
    vu = images["vuMeterVertical.png"].resize((METER_W, METER_BOTTOM - METER_TOP), Image.NEAREST)
    levels = (-6, -9, -4, -14, -20, -30)
    for x, db in zip(INPUT_METERS_X + OUTPUT_METERS_X, levels):
        top = int(round(meter_y(db))) - METER_TOP
        ed.paste(vu.crop((0, top, METER_W, vu.height)), (x, METER_TOP + top))
    ed.alpha_composite(images["LR.png"], CAPTION_LR[:2])
    ed.alpha_composite(images["WXYZ.png"], CAPTION_AMBI[:2])
    ed.alpha_composite(images["engrenage.png"].resize((18, 18), Image.LANCZOS), GEAR_BOX[:2])
    ed.alpha_composite(images["vue_grid.png" if view == "top" else "vue_circle.png"],
                       VIEW_BUTTON[:2])

    surface = from_pil(ed)
    cr = cairo.Context(surface)
    # value boxes
    values = ("-35°", "0°", "1.2 m", "100%", "0.0 dB")
    for (sx, sy), val in zip([s[:2] for s in KNOB_SLIDERS.values()] + [GAIN_SLIDER[:2]], values):
        bx, by, bw, bh = VALUE_BOX
        rounded_rect(cr, sx + bx + 0.5, sy + by + 0.5, bw - 1, bh - 1, 2)
        set_source(cr, (0.05, 0.06, 0.07, 0.85))
        cr.fill_preserve()
        set_source(cr, with_alpha(WHITE, 0.15))
        cr.set_line_width(1)
        cr.stroke()
        text.draw(cr, val, sx + bx + bw / 2, sy + by + bh / 2, 6, WHITE, anchor="mc")
    # a sound source on the pad
    if view == "top":
        sx, sy = polar(PAD_CX, PAD_CY, 1.2 * METRE_PX, -35)
        ex, ey = ELEV_SLIDER[0] + ELEV_SLIDER[2] / 2.0, ELEV_SLIDER[1] + ELEV_SLIDER[3] / 2.0
        rounded_rect(cr, ex - 9, ey - 5, 18, 10, 3)
        set_source(cr, hex_rgb(0xC8CDD2))
        cr.fill()
    else:
        x, y, w, h = DIRECTION_PAD
        sx, sy = x + (-35 + 180) / 360.0 * w, y + 90 / 180.0 * h
    cr.arc(sx, sy, 7, 0, 2 * math.pi)
    set_source(cr, with_alpha(ACCENT_DEEP, 0.9))
    cr.fill_preserve()
    set_source(cr, WHITE)
    cr.set_line_width(1.5)
    cr.stroke()
    surface.flush()
    return to_pil(surface)


def mock_about(images, text):
    ed = mock_editor(images, "top", text)
    card = images["about_card.png"].copy()
    a = card.getchannel("A").point(lambda v: v * 3 // 4)
    card.putalpha(a)
    ox, oy = (EDITOR_W - card.width) // 2, (EDITOR_H - card.height) // 2
    ed.alpha_composite(card, (ox, oy))
    surface = from_pil(ed)
    cr = cairo.Context(surface)
    text.draw(cr, "Corvane v1.1", ox + 22 + 175 / 2.0, oy + 54 + 52 / 2.0, 16, WHITE, anchor="mc")
    text.draw(cr, "www.kestrune.example", ox + 27 + 168 / 2.0, oy + 238 + 11, 8, ACCENT, anchor="mc")
    surface.flush()
    return to_pil(surface)


def build_contact_sheet(images, text):
    bg = (104, 106, 108, 255)
    sheet_w = 1880
    items = []          # (image, caption, x, y)
    pad = 24
    label_h = 18

    y = pad
    x = pad
    row_h = 0

    def place(img, caption, new_row=False):
        nonlocal x, y, row_h
        if new_row or x + img.width > sheet_w - pad:
            x = pad
            y += row_h + pad
            row_h = 0
        items.append((img, caption, x, y + label_h))
        x += max(img.width, int(text.width(caption, 8)) + 4) + pad
        row_h = max(row_h, img.height + label_h)

    def zoom(name, factor):
        img = images[name]
        return img.resize((img.width * factor, img.height * factor), Image.NEAREST)

    def desc(name):
        img = images[name]
        return "%s  %dx%d %s" % (name, img.width, img.height, img.mode)

    place(images["GUI_top.jpg"], desc("GUI_top.jpg"))
    place(images["GUI_cote.jpg"], desc("GUI_cote.jpg"))
    place(images["about_card.png"], desc("about_card.png"))
    place(mock_editor(images, "top", text), "mock: top view with runtime parts", new_row=True)
    place(mock_editor(images, "cote", text), "mock: unwrapped view with runtime parts")
    place(mock_about(images, text), "mock: about card at 75% over the editor")

    frames = (0, 31, 62, 63, 64, 95, 126)
    for name in ("bouton_AW_Centre0_70x70_V3.png", "bouton_AW_70x70.png", "bouton_G_70x70.png"):
        strip = images[name]
        row = Image.new("RGBA", (len(frames) * 150, 140), (0, 0, 0, 0))
        for i, k in enumerate(frames):
            fr = knob_frame(strip, k).resize((140, 140), Image.NEAREST)
            row.alpha_composite(fr, (i * 150, 0))
        place(row, desc(name) + "  frames 0 31 62 63 64 95 126 at 2x", new_row=True)

    place(zoom("vuMeterVertical.png", 2), desc("vuMeterVertical.png") + " 2x", new_row=True)
    for name in ("engrenage.png", "vue_grid.png", "vue_circle.png", "eye_visible.png",
                 "eye_hidden.png"):
        place(zoom(name, 4), desc(name) + " 4x")
    for name in ("LR.png", "WXYZ.png", "WYZX.png"):
        place(zoom(name, 4), desc(name) + " 4x")

    sheet_h = y + row_h + pad + 30
    surface, cr = new_canvas(sheet_w, sheet_h)
    cr.set_source_rgba(bg[0] / 255.0, bg[1] / 255.0, bg[2] / 255.0, 1)
    cr.paint()
    text.draw(cr, "Corvane artwork", pad, sheet_h - 14, 9, (0.92, 0.93, 0.94, 1))
    sheet = to_pil(surface)
    for img, caption, ix, iy in items:
        if img.mode == "RGBA":
            # dark checkerboard under transparent images (they sit on a dark UI)
            checker = Image.new("RGBA", img.size, (38, 41, 45, 255))
            cd = ImageDraw.Draw(checker)
            for cy in range(0, img.height, 8):
                for cx in range((cy // 8) % 2 * 8, img.width, 16):
                    cd.rectangle((cx, cy, cx + 7, cy + 7), fill=(50, 54, 58, 255))
            checker.alpha_composite(img)
            sheet.paste(checker, (ix, iy))
        else:
            sheet.paste(img.convert("RGBA"), (ix, iy))
    surface = from_pil(sheet)
    cr = cairo.Context(surface)
    for img, caption, ix, iy in items:
        text.draw(cr, caption, ix, iy - 5, 8, (0.96, 0.97, 0.98, 1))
    surface.flush()
    return to_pil(surface).convert("RGB")


# ---------------------------------------------------------------------------
# Driver
# ---------------------------------------------------------------------------


def build_all(text):
    images = {}
    images["GUI_top.jpg"] = build_editor(text, "top")
    images["GUI_cote.jpg"] = build_editor(text, "cote")
    images["bouton_AW_Centre0_70x70_V3.png"] = build_filmstrip(DarkKnob(bipolar=True))
    images["bouton_AW_70x70.png"] = build_filmstrip(DarkKnob(bipolar=False))
    images["bouton_G_70x70.png"] = build_filmstrip(GainKnob())
    images["vuMeterVertical.png"] = build_vu_meter()
    images["engrenage.png"] = build_gear()
    images["vue_grid.png"] = build_view_grid()
    images["vue_circle.png"] = build_view_circle()
    images["LR.png"] = build_caption(text, "LR", (1.5, 11.5), 15)
    images["WXYZ.png"] = build_caption(text, "WXYZ", (4.5, 14.5, 24.5, 34.5), 38)
    images["WYZX.png"] = build_caption(text, "WYZX", (4.5, 14.5, 24.5, 34.5), 38)
    images["eye_visible.png"] = build_eye(hidden=False)
    images["eye_hidden.png"] = build_eye(hidden=True)
    images["about_card.png"] = build_about_card(text)
    return images


def main(argv=None):
    parser = argparse.ArgumentParser(description="Generate the Corvane editor artwork.")
    parser.add_argument("--out", required=True, help="output folder")
    parser.add_argument("--font", required=True, help="path to Roboto-Regular.ttf")
    parser.add_argument("--contact-sheet", help="also write an overview PNG here")
    args = parser.parse_args(argv)

    if not os.path.isfile(args.font):
        parser.error("font not found: %s" % args.font)
    os.makedirs(args.out, exist_ok=True)
    text = Lettering(args.font)
    images = build_all(text)
    for name, img in images.items():
        path = os.path.join(args.out, name)
        if name.endswith(".jpg"):
            save_jpeg(img, path)
        else:
            save_png(img, path)
    if args.contact_sheet:
        folder = os.path.dirname(os.path.abspath(args.contact_sheet))
        os.makedirs(folder, exist_ok=True)
        # show the files as they were written (JPEG artefacts included)
        written = {name: Image.open(os.path.join(args.out, name)).copy() for name in images}
        save_png(build_contact_sheet(written, text), args.contact_sheet)
    return 0


if __name__ == "__main__":
    sys.exit(main())
