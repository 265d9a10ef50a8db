#!/usr/bin/python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes Debian's KEMAR set with its ears swapped: every source is heard from the mirrored side,
so that a host test hears whether a chosen set is the one playing (KEMAR itself designs the
built-in filters, and sounds just like them).

usage: swapped_sofa.py <output .sofa> [<KEMAR .sofa file>]
"""

import os
import shutil
import sys

KEMAR = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa"


def write_swapped(path, kemar=KEMAR):
    import h5py
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    shutil.copyfile(kemar, path)
    with h5py.File(path, "r+") as sofa:
        responses = sofa["Data.IR"][...]
        sofa["Data.IR"][...] = responses[:, ::-1, :]


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    write_swapped(*sys.argv[1:])
