#!/usr/bin/env python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Hosts the built plug-in in Ardour, headless, as VST 2, VST 3 and LV2 on a mono and a stereo
track: sets its parameters through the host, renders a generated signal through it, checks the
four B-format channels against the encoder's gains, then saves the session, reloads it and
checks that the plug-in comes back with the same parameters and the same sound.

Ardour never touches the user's own settings: its configuration, its plug-in scan cache and the
session live in the work folder, which each run starts afresh.

Usage: ardour_host_test.py --vst2 SO --vst3 BUNDLE --lv2 BUNDLE --work FOLDER
"""

import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import time

ARDOUR_LUA = "ardour7-lua"
ARDOUR_LIBS = "/usr/lib/ardour7"
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ardour_session.lua")

RATE = 48000
SAMPLES = RATE // 2
# The encoders glide from silence to their gains at 0.5 % a sample; after 100 ms they are there.
SETTLED = RATE // 10
TOLERANCE = 1e-4

LV2_URI = "https://kestrune.example/plugins/corvane"
VST2_ID = str(int.from_bytes(b"KsCv", "big"))
PARAMETER_NAMES = ["Azimuth", "Elevation", "Distance", "Width", "Gain"]

# Parameter settings (normalised Azimuth, Elevation, Distance, Width, Gain) with gains that are
# easy to state. ambiX order W Y Z X; each of the two encoders contributes half.
MINUS_6_DB = 10.0 ** (-6.0 / 20.0)
HALF_SQRT2 = math.sqrt(0.5)
SETTINGS = {
    # Mono: 90 degrees right (azimuth -0.25 turns), 45 degrees up, -6 dB. Both encoders take
    # the one input: W = g, Y = -g cos 45, Z = g sin 45, X = 0.
    1: ([0.75, 0.75, 0.25, 0.0, 0.84],
        [[MINUS_6_DB, -MINUS_6_DB * HALF_SQRT2, MINUS_6_DB * HALF_SQRT2, 0.0]]),
    # Stereo: front, full width (left a quarter turn left, right a quarter turn right), 2 m
    # without attenuation, unity gain: W = (L + R) / 2, Y = (L - R) / 2.
    2: ([0.5, 0.5, 0.5, 1.0, 0.9],
        [[0.5, 0.5, 0.0, 0.0], [0.5, -0.5, 0.0, 0.0]]),
}

FORMATS = ["LXVST", "VST3", "LV2"]


def input_signal(channel, n):
    """A different tone per input channel, so that a swapped or missing input shows."""
    frequency, amplitude = [(440.0, 0.5), (660.0, 0.3)][channel]
    return [amplitude * math.sin(2.0 * math.pi * frequency * i / RATE) for i in range(n)]


# --- WAV files ---------------------------------------------------------------------------------

def find_data_chunk(blob):
    """(format tag, bits, data offset, data size) of a RIFF WAVE file."""
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError("not a WAV file")
    position, tag, bits = 12, None, None
    while position + 8 <= len(blob):
        chunk, size = blob[position:position + 4], struct.unpack_from("<I", blob, position + 4)[0]
        body = position + 8
        if chunk == b"fmt ":
            tag, _, _, _, _, bits = struct.unpack_from("<HHIIHH", blob, body)
            if tag == 0xFFFE:  # extensible: the real tag opens the sub-format GUID
                tag = struct.unpack_from("<H", blob, body + 24)[0]
        elif chunk == b"data":
            return tag, bits, body, size
        position = body + size + (size & 1)
    raise ValueError("no data chunk")


def read_wav(path):
    with open(path, "rb") as f:
        blob = f.read()
    tag, bits, offset, size = find_data_chunk(blob)
    if tag != 3 or bits != 32:
        raise ValueError(f"{path}: expected 32-bit float samples, got format {tag}/{bits} bits")
    return list(struct.unpack_from(f"<{size // 4}f", blob, offset))


def overwrite_wav(path, samples):
    """Replaces the samples of a float WAV in place, keeping Ardour's header and length."""
    with open(path, "r+b") as f:
        blob = f.read()
        tag, bits, offset, size = find_data_chunk(blob)
        if tag != 3 or bits != 32 or size // 4 < len(samples):
            raise ValueError(f"{path}: cannot hold {len(samples)} float samples")
        f.seek(offset)
        f.write(struct.pack(f"<{len(samples)}f", *samples))


# --- Running Ardour ----------------------------------------------------------------------------

class Ardour:
    def __init__(self, work, plugins):
        self.work = work
        self.env = dict(os.environ)
        self.env.update({
            "XDG_CONFIG_HOME": os.path.join(work, "config"),
            "XDG_CACHE_HOME": os.path.join(work, "cache"),
            "HOME": work,
            "LXVST_PATH": os.path.dirname(plugins["LXVST"]),
            "LV2_PATH": os.path.dirname(plugins["LV2"]),
            "VST3_PATH": os.path.dirname(plugins["VST3"]),
        })
        # No display: one that cannot exist, since the framework takes a missing DISPLAY for :0,
        # where another test may have started an X server that goes away under the plug-in.
        self.env["DISPLAY"] = ":59999"
        self.plugins = plugins

    def scan(self):
        """Ardour's headless tool loads VST plug-ins only from its scan cache: fill it."""
        env = dict(self.env, LD_LIBRARY_PATH=ARDOUR_LIBS)
        for scanner, path in (("ardour-vst-scanner", self.plugins["LXVST"]),
                              ("ardour-vst3-scanner", self.plugins["VST3"])):
            result = subprocess.run([os.path.join(ARDOUR_LIBS, scanner), "-f", "-q", path],
                                    env=env, capture_output=True, text=True, timeout=120)
            if result.returncode != 0:
                raise RuntimeError(f"{scanner} failed on {path}:\n{result.stdout}{result.stderr}")

    def run(self, step, plan_file):
        result = subprocess.run([ARDOUR_LUA, SCRIPT, step, plan_file], env=self.env, cwd=self.work,
                                capture_output=True, text=True, timeout=300, stdin=subprocess.DEVNULL)
        lines = [line.split(" ", 3) for line in result.stdout.splitlines()]
        errors = [" ".join(line[1:]) for line in lines if line[0] == "ERROR"]
        if result.returncode != 0 or errors:
            raise RuntimeError(f"ardour step '{step}' failed: {errors}\n{result.stdout}{result.stderr}")
        return [line for line in lines if line[0] in ("SOURCE", "IO", "PARAM", "RENDER")]


def lua_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_plan(path, session_folder, vst3_folder, tracks):
    entries = []
    for track in tracks:
        names = ", ".join(lua_string(name) for name in PARAMETER_NAMES)
        params = ", ".join(repr(v) for v in track["params"])
        entries.append(
            f"{{ track = {lua_string(track['name'])}, format = {lua_string(track['format'])}, "
            f"plugin = {lua_string(track['plugin'])}, channels = {track['channels']}, "
            f"params = {{ {params} }}, names = {{ {names} }} }}")
    with open(path, "w") as f:
        f.write("return {\n"
                f"    folder = {lua_string(session_folder)},\n"
                f"    name = \"corvane\",\n"
                f"    rate = {RATE},\n"
                f"    samples = {SAMPLES},\n"
                f"    vst3_folder = {lua_string(vst3_folder)},\n"
                "    tracks = {\n        " + ",\n        ".join(entries) + "\n    }\n}\n")


# --- Checks ------------------------------------------------------------------------------------

class Checker:
    def __init__(self):
        self.failures = []
        self.passed = 0

    def check(self, condition, message):
        if condition:
            self.passed += 1
        else:
            self.failures.append(message)
            print("FAIL:", message)


def by_track(lines, keyword):
    result = {}
    for line in lines:
        if line[0] == keyword:
            result.setdefault(line[1], {})[int(line[2])] = line[3]
    return result


def check_render(checker, track, channels, label):
    """Each output channel against the weighted sum of the inputs, once the glide is over."""
    inputs = [input_signal(c, SAMPLES) for c in range(track["channels"])]
    if sorted(channels) != [0, 1, 2, 3]:
        checker.check(False, f"{track['name']} {label}: {len(channels)} output channels instead of 4")
        return None
    rendered = [read_wav(channels[c]) for c in range(4)]
    for c in range(4):
        gains = [weights[c] for weights in track["gains"]]
        worst = max(abs(rendered[c][i] - sum(g * x[i] for g, x in zip(gains, inputs)))
                    for i in range(SETTLED, SAMPLES))
        checker.check(worst < TOLERANCE, f"{track['name']} {label}: channel {'WYZX'[c]} off by {worst:.3g}")
        peak = max(abs(s) for s in rendered[c])
        checker.check(peak < 1.0, f"{track['name']} {label}: channel {'WYZX'[c]} peaks at {peak:.3g}")
    return rendered


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vst2", required=True)
    parser.add_argument("--vst3", required=True)
    parser.add_argument("--lv2", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    if shutil.which(ARDOUR_LUA) is None:
        print(f"{ARDOUR_LUA} not found: install Debian's ardour (tools/install-deps.sh test)")
        return 1

    # Ardour keys its scan cache by the resolved path.
    plugins = {"LXVST": os.path.realpath(args.vst2), "VST3": os.path.realpath(args.vst3),
               "LV2": os.path.realpath(args.lv2)}
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    ids = {"LXVST": VST2_ID, "VST3": "Corvane", "LV2": LV2_URI}
    tracks = []
    for plugin_format in FORMATS:
        for channels in (1, 2):
            params, gains = SETTINGS[channels]
            tracks.append({"name": f"{plugin_format}-{'mono' if channels == 1 else 'stereo'}",
                           "format": plugin_format, "plugin": ids[plugin_format],
                           "channels": channels, "params": params, "gains": gains})

    plan = os.path.join(work, "plan.lua")
    write_plan(plan, os.path.join(work, "session"), os.path.dirname(plugins["VST3"]), tracks)

    started = time.monotonic()
    ardour = Ardour(work, plugins)
    ardour.scan()

    # 1. A session whose tracks each hold a region; its files then get the test signal.
    sources = by_track(ardour.run("prepare", plan), "SOURCE")
    for track in tracks:
        files = sources.get(track["name"], {})
        if sorted(files) != list(range(track["channels"])):
            raise RuntimeError(f"{track['name']}: the empty bounce made {len(files)} files")
        for channel, path in files.items():
            overwrite_wav(path, input_signal(channel, SAMPLES))

    checker = Checker()

    # 2. Corvane on every track, its parameters set through Ardour, rendered and saved.
    lines = ardour.run("insert", plan)
    for line in lines:
        if line[0] == "IO":
            print(f"{line[1]}: track inputs, plug-in inputs (used, own), outputs: {line[2]} {line[3]}")
    params, renders = by_track(lines, "PARAM"), by_track(lines, "RENDER")
    first = {}
    for track in tracks:
        name = track["name"]
        for index, value in enumerate(track["params"]):
            got = float(params.get(name, {}).get(index, "nan"))
            checker.check(abs(got - value) < 1e-6, f"{name}: {PARAMETER_NAMES[index]} reads {got} after setting {value}")
        first[name] = check_render(checker, track, renders.get(name, {}), "render")

    # 3. The saved session reloaded: the same parameters and the same output.
    lines = ardour.run("reload", plan)
    params, renders = by_track(lines, "PARAM"), by_track(lines, "RENDER")
    for track in tracks:
        name = track["name"]
        for index, value in enumerate(track["params"]):
            got = float(params.get(name, {}).get(index, "nan"))
            checker.check(abs(got - value) < 1e-6, f"{name}: {PARAMETER_NAMES[index]} reloads as {got}, saved {value}")
        again = check_render(checker, track, renders.get(name, {}), "reloaded render")
        if first[name] is not None and again is not None:
            worst = max(abs(a - b) for c in range(4) for a, b in zip(first[name][c][SETTLED:], again[c][SETTLED:]))
            checker.check(worst < 1e-6, f"{name}: the reloaded render differs from the first by {worst:.3g}")

    print(f"Ardour runs took {time.monotonic() - started:.1f} s")
    print(f"{checker.passed} passed, {len(checker.failures)} failed")
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
