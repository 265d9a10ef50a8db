#!/usr/bin/python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later

"""Writes the SOFA files the HRTF reader's tests read, into one folder:

  good/<stem>.sofa     sets that must read, each with <stem>.expect (counts, rate, name and
                       directions as the reader should give them) and <stem>.f32 (the responses,
                       float32, direction by direction, left ear then right ear)
  good/kemar.expect    the same for the KEMAR file itself, as h5py reads it
  broken/<stem>.sofa   files that must be refused (truncated, bit-flipped, wrong convention,
                       one direction, NaNs, huge dimensions, not HDF5, empty, a folder...)

Files are written as a SOFA API writes them: HDF5 in the 1.8 format (version 2 object headers,
links and attributes in creation order), netCDF dimension scales, SimpleFreeFieldHRIR
variables and attributes, every variable double, shuffled and deflated.

usage: make_sofa_files.py <folder> [<KEMAR .sofa file>]
"""

import math
import os
import shutil
import sys

import h5py
import numpy as np

DEFAULT_KEMAR = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa"

GLOBAL_ATTRIBUTES = [
    "Conventions", "Version", "SOFAConventions", "SOFAConventionsVersion", "APIName", "APIVersion",
    "ApplicationName", "ApplicationVersion", "AuthorContact", "Comment", "DataType", "History",
    "License", "Organization", "References", "RoomType", "Origin", "DateCreated", "DateModified",
    "Title", "DatabaseName", "ListenerShortName",
]


def netcdf_dimension_name(size):
    return "This is a netCDF dimension but not a netCDF variable.%10d" % size


class Set:
    """One SOFA set before it is written: global attributes and the variables' values."""

    def __init__(self, ir, rate, positions, attributes=None, delay=None,
                 position_type="spherical", position_units="degree, degree, metre"):
        self.ir = np.asarray(ir, dtype=np.float64)
        self.rate = rate
        self.positions = np.asarray(positions, dtype=np.float64)
        self.delay = np.zeros((1, 2)) if delay is None else np.asarray(delay, dtype=np.float64)
        self.position_type = position_type
        self.position_units = position_units
        self.attributes = {
            "Conventions": "SOFA", "Version": "1.0", "SOFAConventions": "SimpleFreeFieldHRIR",
            "SOFAConventionsVersion": "1.0", "APIName": "ARI SOFA API for Matlab/Octave",
            "APIVersion": "1.1.1", "ApplicationName": "Corvane's test files",
            "ApplicationVersion": "1.0", "AuthorContact": "", "Comment": "", "DataType": "FIR",
            "History": "", "License": "GPL-3.0-or-later", "Organization": "", "References": "",
            "RoomType": "free field", "Origin": "", "DateCreated": "2026-01-01 00:00:00",
            "DateModified": "2026-01-01 00:00:00", "Title": "", "DatabaseName": "",
            "ListenerShortName": "",
        }
        self.attributes.update(attributes or {})


def set_string_attribute(obj, name, value):
    """A text attribute as netCDF writes it (and libmysofa reads it): a fixed-length,
    null-terminated ASCII string of the text's own length, scalar, or a null dataspace when empty."""
    data = value if isinstance(value, bytes) else value.encode("utf-8")
    string_type = h5py.h5t.C_S1.copy()
    string_type.set_size(max(1, len(data)))
    string_type.set_strpad(h5py.h5t.STR_NULLTERM)
    space = h5py.h5s.create(h5py.h5s.SCALAR if data else h5py.h5s.NULL)
    attribute = h5py.h5a.create(obj.id, name.encode(), string_type, space)
    if data:
        attribute.write(np.array(data, dtype="S%d" % len(data)), mtype=string_type)


def write_sofa(path, sofa, declared_m=None, declared_n=None, leave_ir_unwritten=False):
    """Writes sofa to path. declared_m and declared_n override the dimensions (the IR variable
    is then declared with them and left unwritten)."""
    m, r, n = sofa.ir.shape
    m = declared_m or m
    n = declared_n or n

    with h5py.File(path, "w", libver=("v108", "v108"), track_order=True) as f:
        for name in GLOBAL_ATTRIBUTES:
            set_string_attribute(f, name, sofa.attributes[name])

        scales = {}
        for name, size in (("C", 3), ("I", 1), ("M", m), ("N", n), ("R", r), ("E", 1), ("S", 0)):
            scale = f.create_dataset(name, shape=(size,), dtype=">f4")
            scale.make_scale(netcdf_dimension_name(size))
            scales[name] = scale

        def variable(name, values, dims, attributes=(), shape=None, chunks=None, write=True):
            shape = tuple(values.shape) if shape is None else shape
            chunks = chunks or tuple(max(1, s) for s in shape)
            # Shuffled, then deflated, as netCDF does (and libmysofa expects of every chunk).
            dataset = f.create_dataset(name, shape=shape, dtype="<f8", chunks=chunks, shuffle=True,
                                       compression="gzip", compression_opts=4)
            if write:
                dataset[...] = values
            for key, value in attributes:
                set_string_attribute(dataset, key, value)
            for axis, dim in enumerate(dims):
                dataset.dims[axis].attach_scale(scales[dim])

        cartesian = (("Type", "cartesian"), ("Units", "metre"))
        variable("ListenerPosition", np.zeros((1, 3)), "IC", cartesian)
        variable("ReceiverPosition", np.array([[[0.0], [0.09], [0.0]], [[0.0], [-0.09], [0.0]]]), "RCI", cartesian)
        variable("SourcePosition", sofa.positions, "MC",
                 (("Type", sofa.position_type), ("Units", sofa.position_units)))
        variable("EmitterPosition", np.zeros((1, 3, 1)), "ECI", cartesian)
        variable("ListenerUp", np.array([[0.0, 0.0, 1.0]]), "IC")
        variable("ListenerView", np.array([[1.0, 0.0, 0.0]]), "IC", cartesian)
        chunk_m = max(1, min(m, 65536 // n))
        variable("Data.IR", sofa.ir, "MRN", shape=(m, r, n), chunks=(chunk_m, 1, n), write=not leave_ir_unwritten)
        variable("Data.SamplingRate", np.array([float(sofa.rate)]), "I", (("Units", "hertz"),))
        variable("Data.Delay", sofa.delay, "IR" if sofa.delay.shape[0] == 1 else "MR")


def write_expectation(folder, stem, name, rate, azimuth, elevation, responses):
    """What the reader should give for good/<stem>.sofa."""
    responses = np.asarray(responses, dtype=np.float32)
    with open(os.path.join(folder, stem + ".expect"), "w", encoding="utf-8") as out:
        out.write("directions %d\n" % responses.shape[0])
        out.write("taps %d\n" % responses.shape[2])
        out.write("rate %r\n" % float(rate))
        out.write("name %s\n" % name)
        for a, e in zip(azimuth, elevation):
            out.write("%.9f %.9f\n" % (a, e))
    responses.astype("<f4").tofile(os.path.join(folder, stem + ".f32"))


def read_kemar(path):
    with h5py.File(path, "r") as f:
        return Set(f["Data.IR"][...], float(f["Data.SamplingRate"][0]), f["SourcePosition"][...],
                   {"Title": "", "DatabaseName": "MIT", "ListenerShortName": "KEMAR, normal pinna"})


def delayed(x, samples):
    """x delayed by a whole number of samples within its own length."""
    if samples <= 0:
        return x.copy()
    out = np.zeros_like(x)
    out[samples:] = x[: len(x) - samples]
    return out


def interaural_lag(left, right, most):
    """The whole-sample lag of right behind left (negative: right first), by cross-correlation."""
    correlation = np.correlate(right, left, mode="full")
    middle = len(left) - 1
    window = correlation[middle - most: middle + most + 1]
    return int(np.argmax(window)) - most


def kemar_doubled_itd(kemar):
    ir = kemar.ir.copy()
    most = int(round(kemar.rate * 0.001))
    for d in range(ir.shape[0]):
        lag = interaural_lag(ir[d, 0], ir[d, 1], most)
        if lag > 0:
            ir[d, 1] = delayed(ir[d, 1], lag)
        elif lag < 0:
            ir[d, 0] = delayed(ir[d, 0], -lag)
    return Set(ir, kemar.rate, kemar.positions, {"Title": "MIT KEMAR, interaural delay doubled"})


def kemar_upper_hemisphere(kemar):
    keep = kemar.positions[:, 1] >= 0
    # A title with a tab, a line break, a control character, bytes that are not UTF-8 and more
    # than the editor shows.
    title = b"MIT KEMAR\t\xffupper\x01hemisphere\n" + b"x" * 90
    return Set(kemar.ir[keep], kemar.rate, kemar.positions[keep], {"Title": title})


UPPER_HEMISPHERE_NAME = ("MIT KEMAR \ufffdupper hemisphere " + "x" * 90)[:79] + "\u2026"


def kemar_at_48k(kemar):
    """KEMAR resampled by 160/147 (band-limited, through the spectrum of the zero-padded taps)."""
    taps = kemar.ir.shape[2]
    padded = 1470 * ((taps * 2 + 1469) // 1470)
    longer = padded * 160 // 147
    spectrum = np.fft.rfft(kemar.ir, n=padded, axis=2)
    resampled = np.fft.irfft(spectrum, n=longer, axis=2) * (longer / padded)
    new_taps = int(math.ceil(taps * 160 / 147))
    return Set(resampled[:, :, :new_taps], 48000.0, kemar.positions,
               {"Title": "MIT KEMAR at 48 kHz", "DatabaseName": "MIT", "ListenerShortName": "KEMAR"})


def kemar_cartesian(kemar):
    azimuth = np.radians(kemar.positions[:, 0])
    elevation = np.radians(kemar.positions[:, 1])
    distance = kemar.positions[:, 2]
    xyz = np.stack([distance * np.cos(elevation) * np.cos(azimuth), distance * np.cos(elevation) * np.sin(azimuth),
                    distance * np.sin(elevation)], axis=1)
    return Set(kemar.ir, kemar.rate, xyz, {}, position_type="cartesian", position_units="metre")


def cartesian_directions(xyz):
    xyz = xyz.astype(np.float32).astype(np.float64)  # as the reader gets them
    azimuth = np.degrees(np.arctan2(xyz[:, 1], xyz[:, 0]))
    elevation = np.degrees(np.arctan2(xyz[:, 2], np.hypot(xyz[:, 0], xyz[:, 1])))
    return azimuth, elevation


def rigid_sphere():
    """A rigid sphere's far-field responses: the interaural delay of a wave round the sphere
    (Woodworth) and a one-pole, one-zero head shadow (Brown and Duda, 1998) for each ear on the
    interaural axis. The whole samples of each delay are in Data.Delay, the fraction in the taps.
    Returns the set and its expected (delayed) responses and directions."""
    rate, taps, radius, speed = 48000.0, 256, 0.0875, 343.0
    count = 400
    golden = math.pi * (3 - math.sqrt(5))
    z = 1 - (np.arange(count) + 0.5) * 2 / count
    azimuth = np.degrees(np.mod(np.arange(count) * golden, 2 * math.pi)) - 180
    elevation = np.degrees(np.arcsin(z))
    # Duplicates, which the reader drops (keeping the first): one direction again with its
    # azimuth a turn further, and the pole twice, at different azimuths.
    azimuth = np.concatenate([[0.0, 10.0], azimuth, [azimuth[5] + 360, 250.0]])
    elevation = np.concatenate([[90.0, 0.0], elevation, [elevation[5], 90.0]])
    unique = np.ones(len(azimuth), dtype=bool)
    unique[-2:] = False

    a, e = np.radians(azimuth), np.radians(elevation)
    source = np.stack([np.cos(e) * np.cos(a), np.cos(e) * np.sin(a), np.sin(e)], axis=1)
    ears = np.array([[0.0, 1.0, 0.0], [0.0, -1.0, 0.0]])
    fft_size = 1024
    omega = 2 * math.pi * np.fft.rfftfreq(fft_size, 1 / rate)
    omega0 = speed / radius
    fade = 0.5 + 0.5 * np.cos(np.linspace(0, math.pi, 32))

    ir = np.zeros((len(azimuth), 2, taps))
    delay = np.zeros((len(azimuth), 2))
    for d in range(len(azimuth)):
        for ear in range(2):
            theta = math.acos(max(-1.0, min(1.0, float(source[d] @ ears[ear]))))
            if theta < math.pi / 2:
                tau = -radius / speed * math.cos(theta)
            else:
                tau = radius / speed * (theta - math.pi / 2)
            samples = 48 + tau * rate  # a millisecond ahead of the nearest ear
            whole = int(math.floor(samples)) - 8
            alpha = 1.05 + 0.95 * math.cos(math.radians(math.degrees(theta) * 180 / 150))
            shadow = (1 + 1j * alpha * omega / (2 * omega0)) / (1 + 1j * omega / (2 * omega0))
            response = np.fft.irfft(shadow * np.exp(-1j * omega * (samples - whole) / rate), n=fft_size)[:taps]
            response[-32:] *= fade
            ir[d, ear] = response
            delay[d, ear] = whole

    sofa = Set(ir, rate, np.stack([azimuth, elevation, np.full(len(azimuth), 2.0)], axis=1),
               {"Title": "Rigid sphere, radius 8.75 cm", "Comment": "analytic ITD and ILD"}, delay=delay)
    expected = np.stack([[delayed(ir[d, ear], int(delay[d, ear])) for ear in range(2)] for d in range(len(azimuth))])
    return sofa, expected[unique], azimuth[unique], elevation[unique]


def flipped(data, seed, start, end, count):
    """data with count of its bytes in [start, end) changed, chosen by seed among those that are
    not zero (the header area has unused space, where a change changes nothing)."""
    generator = np.random.default_rng(seed)
    window = np.frombuffer(data[start:end], dtype=np.uint8)
    out = bytearray(data)
    for offset in generator.choice(start + np.nonzero(window)[0], size=count, replace=False):
        out[offset] ^= int(generator.integers(1, 256))
    return bytes(out)


def chunk_ranges(path, name):
    with h5py.File(path, "r") as f:
        dataset = f[name].id
        return [(dataset.get_chunk_info(i).byte_offset, dataset.get_chunk_info(i).size)
                for i in range(dataset.get_num_chunks())]


def write_bytes(path, data):
    with open(path, "wb") as out:
        out.write(data)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    folder = sys.argv[1]
    kemar_path = sys.argv[2] if len(sys.argv) == 3 else DEFAULT_KEMAR
    good = os.path.join(folder, "good")
    broken = os.path.join(folder, "broken")
    for sub in (good, broken):
        shutil.rmtree(sub, ignore_errors=True)
        os.makedirs(sub)

    kemar = read_kemar(kemar_path)
    kemar_bytes = open(kemar_path, "rb").read()
    azimuth, elevation = kemar.positions[:, 0], kemar.positions[:, 1]

    # Good sets, each with what the reader should make of it.
    write_expectation(good, "kemar", "MIT KEMAR, normal pinna", kemar.rate, azimuth, elevation, kemar.ir)

    sofa = kemar_doubled_itd(kemar)
    write_sofa(os.path.join(good, "kemar_doubled_itd.sofa"), sofa)
    write_expectation(good, "kemar_doubled_itd", sofa.attributes["Title"], sofa.rate, azimuth, elevation, sofa.ir)

    sofa, expected, sphere_azimuth, sphere_elevation = rigid_sphere()
    write_sofa(os.path.join(good, "rigid_sphere.sofa"), sofa)
    write_expectation(good, "rigid_sphere", sofa.attributes["Title"], sofa.rate, sphere_azimuth, sphere_elevation,
                      expected)

    sofa = kemar_upper_hemisphere(kemar)
    write_sofa(os.path.join(good, "kemar_upper_hemisphere.sofa"), sofa)
    write_expectation(good, "kemar_upper_hemisphere", UPPER_HEMISPHERE_NAME, sofa.rate, sofa.positions[:, 0],
                      sofa.positions[:, 1], sofa.ir)

    sofa = kemar_at_48k(kemar)
    write_sofa(os.path.join(good, "kemar_48k.sofa"), sofa)
    write_expectation(good, "kemar_48k", sofa.attributes["Title"], sofa.rate, azimuth, elevation, sofa.ir)

    sofa = kemar_cartesian(kemar)
    write_sofa(os.path.join(good, "kemar_cartesian.sofa"), sofa)
    write_expectation(good, "kemar_cartesian", "kemar_cartesian", sofa.rate, *cartesian_directions(sofa.positions),
                      sofa.ir)

    # The broken corpus.
    def broken_path(stem):
        return os.path.join(broken, stem + ".sofa")

    size = len(kemar_bytes)
    for label, length in (("4", 4), ("100", 100), ("2048", 2048), ("40000", 40000), ("half", size // 2),
                          ("last_1000", size - 1000), ("last_byte", size - 1)):
        write_bytes(broken_path("truncated_" + label), kemar_bytes[:length])

    ir_chunks = chunk_ranges(kemar_path, "Data.IR")
    header_end = min(offset for offset, _ in ir_chunks)
    for seed in range(1, 5):
        write_bytes(broken_path("flipped_header_%d" % seed), flipped(kemar_bytes, seed, 8, header_end, 3))
    # Three bytes that libmysofa 1.3.1 follows outside the file, where it crashes (SIGSEGV).
    write_bytes(broken_path("flipped_header_77"), flipped(kemar_bytes, 77, 8, header_end, 3))
    for seed, (offset, size) in enumerate(ir_chunks[:4], start=1):
        write_bytes(broken_path("flipped_data_%d" % seed), flipped(kemar_bytes, 100 + seed, offset, offset + size, 3))

    sofa = read_kemar(kemar_path)
    sofa.attributes["SOFAConventions"] = "GeneralFIR"
    write_sofa(broken_path("wrong_convention"), sofa)

    sofa = read_kemar(kemar_path)
    sofa.ir, sofa.positions = sofa.ir[:1], sofa.positions[:1]
    write_sofa(broken_path("one_direction"), sofa)

    sofa = read_kemar(kemar_path)
    sofa.ir[300, 1, 40] = np.nan
    write_sofa(broken_path("nan_in_ir"), sofa)

    sofa = read_kemar(kemar_path)
    sofa.ir[:] = 0
    write_sofa(broken_path("silent"), sofa)

    sofa = read_kemar(kemar_path)
    write_sofa(broken_path("huge_dimensions"), sofa, declared_m=50_000_000, declared_n=16384, leave_ir_unwritten=True)
    write_sofa(broken_path("too_many_samples"), sofa, declared_m=20000, declared_n=16384, leave_ir_unwritten=True)

    sofa = read_kemar(kemar_path)
    sofa.rate = 1000.0
    write_sofa(broken_path("rate_too_low"), sofa)

    sofa = read_kemar(kemar_path)
    sofa.delay = np.array([[2.5, 0.0]])
    write_sofa(broken_path("fractional_delay"), sofa)

    sofa = read_kemar(kemar_path)
    sofa.delay = np.array([[0.0, 600.0]])
    write_sofa(broken_path("delay_beyond_taps"), sofa)

    sofa = read_kemar(kemar_path)
    sofa.position_units = "radian, radian, metre"
    write_sofa(broken_path("positions_in_radians"), sofa)

    write_bytes(broken_path("not_hdf5"), b"RIFF\x24\x00\x00\x00WAVEfmt " + bytes(range(256)) * 4)
    write_bytes(broken_path("empty"), b"")
    # Larger than any set needs, without taking the disk space: a sparse file.
    with open(broken_path("too_large"), "wb") as out:
        out.write(kemar_bytes[:8])
        out.truncate(300 * 1024 * 1024)
    os.makedirs(broken_path("a_folder"))


if __name__ == "__main__":
    main()
