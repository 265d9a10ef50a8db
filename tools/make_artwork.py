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
JPEGs use a fixed quality and chroma setting.  The drawing lives in the
artwork package next to this script.

Requires only Debian's python3-pil and python3-cairo.
"""

import importlib.util
import os
import sys

if __name__ == "__main__":
    missing = [name for name in ("cairo", "PIL") if importlib.util.find_spec(name) is None]
    if missing:
        sys.exit("make_artwork.py needs pycairo and Pillow (Debian: python3-cairo, "
                 "python3-pil; run it with /usr/bin/python3); missing: %s" % ", ".join(missing))
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from artwork.cli import main
    sys.exit(main())
