# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Cairo and Pillow plumbing, small path helpers and the grain textures.

Every image is drawn in the editor's pixel units.  A canvas made at scale 2 has twice as many
device pixels each way and a context scaled to match, so the same drawing code makes the
double-resolution image for HiDPI screens; only what is rasterised outside cairo (textures,
lettering) looks at the scale, to come out at the device's resolution.
"""

import math
import random

import cairo
from PIL import Image, ImageChops


def new_canvas(width, height, scale=1):
    """A transparent canvas of width x height editor pixels, scale device pixels each."""
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width * scale, height * scale)
    cr = cairo.Context(surface)
    cr.set_antialias(cairo.ANTIALIAS_BEST)
    if scale != 1:
        cr.scale(scale, scale)
    return surface, cr


def device_scale(cr):
    """Device pixels per editor pixel of a context that is only scaled and translated."""
    m = cr.get_matrix()
    assert m.xx == m.yy and m.xy == 0 and m.yx == 0, "the artwork never rotates a context"
    return m.xx


def set_source_pixels(cr, surface, x, y):
    """Uses a surface that holds device pixels (device_scale of them per editor pixel) as the
    source, its top-left corner at (x, y): one texel per device pixel, never resampled."""
    scale = device_scale(cr)
    if scale == 1:
        cr.set_source_surface(surface, x, y)
        return
    pattern = cairo.SurfacePattern(surface)
    pattern.set_matrix(cairo.Matrix(xx=scale, yy=scale, x0=-x * scale, y0=-y * scale))
    cr.set_source(pattern)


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


def noise_image(width, height, seed):
    """Uniform grey noise as an 'L' image (deterministic)."""
    rng = random.Random(seed)
    return Image.frombytes("L", (width, height), rng.randbytes(width * height))


def paint_grain(cr, x, y, width, height, seed, light=0.10, dark=0.16, streak=1):
    """Paints grain_surface over width x height editor pixels at (x, y), one grain per device
    pixel: a double-resolution image gets a finer grain of the same look, not a blurred one."""
    scale = device_scale(cr)
    if scale == 1:
        surface = grain_surface(width, height, seed, light, dark, streak)
    else:
        surface = grain_surface(int(round(width * scale)), int(round(height * scale)), seed,
                                light, dark, int(round(streak * scale)))
    set_source_pixels(cr, surface, x, y)
    cr.paint()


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
