# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Roboto lettering drawn into cairo through Pillow's FreeType binding."""

import math

from PIL import Image, ImageDraw, ImageFont

from .canvas import device_scale, mask_from_l, set_source


class Lettering:
    """Renders Roboto into cairo through Pillow's FreeType binding.

    Sizes are given as the height of the capitals in pixels, which is what
    matters when fitting lettering into a layout.  Words are rendered at four
    times the size and box-filtered down, which keeps the true advance widths
    (FreeType's hinting would otherwise round every advance to whole pixels
    and make small lettering uneven).  On a scaled canvas the lettering is
    rasterised at the device's resolution.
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

    def draw(self, cr, text, x, y, cap, rgba, anchor="lb", tracking=0.0):
        """Draw text at (x, y).

        anchor: horizontal l/m/r, vertical b (baseline), c (middle of the
        capitals) or t (top of the capitals).
        """
        scale = device_scale(cr)
        if scale == 1:
            self._draw_in_device_pixels(cr, text, x, y, cap, rgba, anchor, tracking)
            return
        # Letters as sharp as on a 1x canvas: drawn at the scaled size in device pixels.
        x, y = cr.user_to_device(x, y)
        cr.save()
        cr.identity_matrix()
        self._draw_in_device_pixels(cr, text, x, y, cap * scale, rgba, anchor, tracking * scale)
        cr.restore()

    def _draw_in_device_pixels(self, cr, text, x, y, cap, rgba, anchor, tracking):
        width = self.width(text, cap, tracking)
        dx = {"l": 0.0, "m": -width / 2.0, "r": -width}[anchor[0]]
        dy = {"b": 0.0, "c": cap / 2.0, "t": float(cap)}[anchor[1]]
        cr.save()
        set_source(cr, rgba)
        bx, by = x + dx, y + dy
        # whole-pixel baseline keeps the horizontal edges of letters crisp
        by = round(by)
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
