# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws every image and writes the files."""

import argparse
import os

from PIL import Image

from .about import build_about_card
from .backgrounds import build_editor
from .canvas import save_jpeg, save_png
from .contact_sheet import build_contact_sheet
from .icons import build_caption, build_eye, build_gear, build_view_circle, build_view_grid
from .knobs import DarkKnob, GainKnob, build_filmstrip
from .lettering import Lettering
from .meter import build_vu_meter
from .monitor import build_monitor_background, build_monitor_head


def build_all(text, scale=1):
    """Every image, drawn at scale device pixels per editor pixel."""
    images = {}
    images["GUI_top.jpg"] = build_editor(text, "top", scale)
    images["GUI_cote.jpg"] = build_editor(text, "cote", scale)
    images["bouton_AW_Centre0_70x70_V3.png"] = build_filmstrip(DarkKnob(bipolar=True), scale)
    images["bouton_AW_70x70.png"] = build_filmstrip(DarkKnob(bipolar=False), scale)
    images["bouton_G_70x70.png"] = build_filmstrip(GainKnob(scale), scale)
    images["vuMeterVertical.png"] = build_vu_meter(scale)
    images["engrenage.png"] = build_gear(scale)
    images["vue_grid.png"] = build_view_grid(scale)
    images["vue_circle.png"] = build_view_circle(scale)
    images["LR.png"] = build_caption("LR", (1.5, 11.5), 15, scale)
    images["WXYZ.png"] = build_caption("WXYZ", (4.5, 14.5, 24.5, 34.5), 38, scale)
    images["WYZX.png"] = build_caption("WYZX", (4.5, 14.5, 24.5, 34.5), 38, scale)
    images["eye_visible.png"] = build_eye(hidden=False, scale=scale)
    images["eye_hidden.png"] = build_eye(hidden=True, scale=scale)
    images["about_card.png"] = build_about_card(text, scale)
    # Corvane Monitor's editor
    images["monitor_background.jpg"] = build_monitor_background(text, scale)
    images["monitor_head.png"] = build_monitor_head(scale)
    return images


def file_name(name, scale):
    """GUI_top.jpg at scale 2 is GUI_top_2x.jpg."""
    if scale == 1:
        return name
    stem, extension = os.path.splitext(name)
    return "%s_%dx%s" % (stem, scale, extension)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Generate the Corvane editor artwork.")
    parser.add_argument("--out", required=True, help="output folder")
    parser.add_argument("--font", required=True, help="path to Roboto-Regular.ttf")
    parser.add_argument("--scales", default="1,2",
                        help="comma-separated scales to draw (default 1,2: the images and their "
                             "double-resolution twins, named *_2x)")
    parser.add_argument("--contact-sheet", help="also write an overview PNG of the 1x images here")
    args = parser.parse_args(argv)

    if not os.path.isfile(args.font):
        parser.error("font not found: %s" % args.font)
    scales = [int(s) for s in args.scales.split(",")]
    if args.contact_sheet and 1 not in scales:
        parser.error("the contact sheet shows the 1x images: include scale 1")
    os.makedirs(args.out, exist_ok=True)
    text = Lettering(args.font)
    for scale in scales:
        images = build_all(text, scale)
        for name, img in images.items():
            path = os.path.join(args.out, file_name(name, scale))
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
