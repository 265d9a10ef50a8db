# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Small icons (gear, view buttons, eye buttons) and the meter captions."""

import math

import cairo
from PIL import Image

from .canvas import (
    clock_to_cairo, line, new_canvas, polar, rounded_rect, set_source, to_pil, vgradient)
from .palette import WHITE, hex_rgb, with_alpha


def build_gear(scale=1):
    surface, cr = new_canvas(22, 22, scale)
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


def build_view_grid(scale=1):
    surface, cr = new_canvas(19, 19, scale)
    rounded_rect(cr, 0.5, 0.5, 18, 18, 4)
    cr.set_source(vgradient(0, 19, [(0, hex_rgb(0x2A86F7)), (1, hex_rgb(0x0A62D0))]))
    cr.fill_preserve()
    set_source(cr, with_alpha(hex_rgb(0x04316A), 0.9))
    cr.set_line_width(1)
    cr.stroke()
    line(cr, 4, 9.5, 15, 9.5, WHITE, 1.0)
    line(cr, 9.5, 4, 9.5, 15, WHITE, 1.0)
    return to_pil(surface)


def build_view_circle(scale=1):
    surface, cr = new_canvas(19, 19, scale)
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


# The meter captions are 7 pixels tall: letters drawn for exactly 7 rows, one pixel per cell,
# so that every stem and bar lands on a whole pixel and nothing is cut at the top or bottom.
CAPTION_GLYPHS = {
    "L": ("#...",
          "#...",
          "#...",
          "#...",
          "#...",
          "#...",
          "####"),
    "R": ("####.",
          "#...#",
          "#...#",
          "####.",
          "#.#..",
          "#..#.",
          "#...#"),
    "W": ("#...#",
          "#...#",
          "#...#",
          "#.#.#",
          "#.#.#",
          "#.#.#",
          ".#.#."),
    "X": ("#...#",
          "#...#",
          ".#.#.",
          "..#..",
          ".#.#.",
          "#...#",
          "#...#"),
    "Y": ("#...#",
          "#...#",
          ".#.#.",
          "..#..",
          "..#..",
          "..#..",
          "..#.."),
    "Z": ("#####",
          "....#",
          "...#.",
          "..#..",
          ".#...",
          "#....",
          "#####"),
}
CAPTION_GREY = (168, 176, 184, 255)


def build_caption(letters, centres, width, scale=1):
    """Grey channel letters in a strip 7 pixels tall, each centred over its meter (the L,
    next to the image's left edge, is one column narrower so that it fits whole)."""
    img = Image.new("RGBA", (width, 7), (0, 0, 0, 0))
    for ch, cx in zip(letters, centres):
        glyph = CAPTION_GLYPHS[ch]
        w = len(glyph[0])
        # centred on cx (ties go right); never leave the image
        x0 = int(math.floor(cx - w / 2.0 + 0.5))
        x0 = max(0, min(width - w, x0))
        for y, row in enumerate(glyph):
            for x, cell in enumerate(row):
                if cell == "#":
                    img.putpixel((x0 + x, y), CAPTION_GREY)
    return img if scale == 1 else enlarge_pixel_letters(img, scale)


def enlarge_pixel_letters(img, scale):
    """The letters at scale x scale device pixels per cell, with their diagonals drawn at the
    finer resolution: where two cells touch only at a corner (a stroke's step), the two empty
    cells beside that corner get the quarter next to it filled, so the step becomes a 45-degree
    edge one device pixel at a time instead of a block of scale x scale. Straight strokes and
    square corners (where the third cell of the corner is inked) stay as they are, and so does
    an empty cell between two such steps (the notch of a W, the fork of a Y): filling it from
    both sides would close it."""
    assert scale == 2, "the diagonals are drawn for double resolution"
    width, height = img.size
    out = img.resize((width * 2, height * 2), Image.NEAREST)

    def inked(x, y):
        return 0 <= x < width and 0 <= y < height and img.getpixel((x, y))[3] != 0

    for y in range(height):
        for x in range(width):
            if inked(x, y):
                continue
            # each quarter of an empty cell: the two neighbours it lies between, and the cell
            # diagonally across that joins them if the corner is square
            steps = [(dx, dy) for dx, dy in ((-1, -1), (1, -1), (-1, 1), (1, 1))
                     if inked(x + dx, y) and inked(x, y + dy) and not inked(x + dx, y + dy)]
            if len(steps) == 1:
                dx, dy = steps[0]
                out.putpixel((2 * x + (dx + 1) // 2, 2 * y + (dy + 1) // 2), img.getpixel((x + dx, y)))
    return out


def eye_path(cr):
    cr.new_path()
    cr.move_to(4.0, 12.0)
    cr.curve_to(7.5, 6.2, 16.5, 6.2, 20.0, 12.0)
    cr.curve_to(16.5, 17.8, 7.5, 17.8, 4.0, 12.0)
    cr.close_path()


def build_eye(hidden, scale=1):
    surface, cr = new_canvas(24, 24, scale)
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
