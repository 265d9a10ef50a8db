# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""An overview of every image, with mock-ups of the editor and the about panel."""

import math

import cairo
from PIL import Image, ImageDraw

from .canvas import from_pil, new_canvas, polar, rounded_rect, set_source, to_pil
from .layout import (
    CAPTION_AMBI, CAPTION_LR, DARK_KNOB_OFFSET, DIRECTION_PAD, EDITOR_H, EDITOR_W, ELEV_SLIDER,
    GAIN_KNOB_OFFSET, GAIN_SLIDER, GEAR_BOX, INPUT_METERS_X, KNOB_FRAME, KNOB_SLIDERS,
    METER_BOTTOM, METER_TOP, METER_W, METRE_PX, OUTPUT_METERS_X, PAD_CX, PAD_CY, VALUE_BOX,
    VIEW_BUTTON, meter_y)
from .palette import ACCENT, ACCENT_DEEP, WHITE, hex_rgb, with_alpha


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
