# Corvane - first-order ambisonic panner
# Copyright (C) Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws every bitmap the Corvane editor embeds, one module per image family.

Shared helpers: palette (colours), layout (the editor's bounds), canvas (cairo and Pillow
plumbing, textures), lettering (Roboto through FreeType), emblem (the product's mark).
Image families: backgrounds, knobs, meter, icons (and the meter captions), about.
Also: contact_sheet (an overview PNG) and cli (the command line, run by make_artwork.py).
"""
