#!/usr/bin/env python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Hosts the built plug-in in Ardour, headless, as VST 2, VST 3 and LV2 on a mono and a stereo
track: sets its parameters through the host, renders a generated signal through it, checks the
four B-format channels against the encoder's gains, then saves the session, reloads it and
checks that the plug-in comes back with the same parameters and the same sound.

The tracks are coloured. Between the save and the reload the VST 3 instances' saved states get
"Colour follows the track" turned on, as the options panel would; once reloaded, Ardour tells
them their track's colour, and the session saved then must hold it as their colour.

Ardour never touches the user's own settings: its configuration, its plug-in scan cache and the
session live in the work folder, which each run starts afresh.

Usage: ardour_host_test.py --vst2 SO --vst3 BUNDLE --lv2 BUNDLE --work FOLDER
"""

import argparse
import base64
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import threading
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

# Ardour's track colour, RGBA, and the instance colour it becomes, ARGB as our state writes it.
TRACK_COLOUR = 0x3366CCFF
FOLLOWED_COLOUR = "ff3366cc"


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

    def run(self, step, plan_file, scene_names=None):
        """Runs a step; with `scene_names` (a set), the names of the sources that Ardour's
        instances publish in a scene of this test's own are collected into it meanwhile."""
        env = dict(self.env)
        watcher = None
        if scene_names is not None:
            group = f"ardour-test-{os.getpid()}"
            env["CORVANE_SCENE_GROUP"] = group
            segment = f"/dev/shm/corvane-scene-{os.geteuid()}-{group}"
            done = threading.Event()
            watcher = threading.Thread(target=watch_scene, args=(segment, scene_names, done))
            watcher.start()
        try:
            result = subprocess.run([ARDOUR_LUA, SCRIPT, step, plan_file], env=env, cwd=self.work,
                                    capture_output=True, text=True, timeout=300, stdin=subprocess.DEVNULL)
        finally:
            if watcher is not None:
                done.set()
                watcher.join()
                if os.path.exists(segment):
                    os.remove(segment)
        lines = [line.split(" ", 3) for line in result.stdout.splitlines()]
        errors = [" ".join(line[1:]) for line in lines if line[0] == "ERROR"]
        if result.returncode != 0 or errors:
            raise RuntimeError(f"ardour step '{step}' failed: {errors}\n{result.stdout}{result.stderr}")
        return [line for line in lines if line[0] in ("SOURCE", "IO", "PARAM", "RENDER")]


def watch_scene(segment, names, done):
    """Until `done`, adds to `names` the name of every source present in the shared scene's
    segment (its layout: a 64-byte header, then 1,024 slots of 256 bytes; in a slot the payload
    starts at byte 88, its word 3 the flags, word 10 the name's length, words 11 on the name)."""
    payload = 88
    while not done.wait(0.02):
        try:
            with open(segment, "rb") as f:
                data = f.read()
        except OSError:
            continue
        for slot in range(1024):
            base = 64 + slot * 256
            if len(data) < base + 256 or struct.unpack_from("<I", data, base)[0] == 0:
                continue
            flags = struct.unpack_from("<I", data, base + payload + 12)[0]
            length = struct.unpack_from("<I", data, base + payload + 40)[0]
            if flags & 1 and 0 < length <= 48:
                names.add(data[base + payload + 44:base + payload + 44 + length].decode("utf-8", "replace"))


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
                f"    track_colour = {TRACK_COLOUR},\n"
                "    tracks = {\n        " + ",\n        ".join(entries) + "\n    }\n}\n")


# --- VST 3 states in the session ----------------------------------------------------------------

def edit_vst3_preset(preset, edit):
    """A VST 3 preset stream (header, chunks, then a list of them) with its component state
    ("Comp") edited; the other chunks move as they must."""
    if preset[:4] != b"VST3":
        raise ValueError("not a VST 3 preset")
    list_at = struct.unpack_from("<q", preset, 40)[0]
    if preset[list_at:list_at + 4] != b"List":
        raise ValueError("no chunk list")
    count = struct.unpack_from("<i", preset, list_at + 4)[0]
    chunks = []
    for i in range(count):
        entry = list_at + 8 + 20 * i
        offset, size = struct.unpack_from("<qq", preset, entry + 4)
        chunks.append((preset[entry:entry + 4], preset[offset:offset + size]))
    out = bytearray(preset[:48])
    placed = []
    for name, data in chunks:
        data = edit(data) if name == b"Comp" else data
        placed.append((name, len(out), len(data)))
        out += data
    struct.pack_into("<q", out, 40, len(out))
    out += b"List" + struct.pack("<i", len(placed))
    for name, offset, size in placed:
        out += name + struct.pack("<qq", offset, size)
    return bytes(out)


def state_xml(component):
    """Our state blob at the start of the component state: magic, length, XML, zero byte."""
    if component[:4] != b"VC2!":
        raise ValueError("not Corvane's state")
    length = struct.unpack_from("<I", component, 4)[0]
    return component[8:8 + length], component[8 + length:]


def follow_track_colour(component):
    xml, rest = state_xml(component)
    xml = xml.replace(b"</Root>", b"<widgetColourFollowsTrack>1</widgetColourFollowsTrack></Root>")
    return component[:4] + struct.pack("<I", len(xml)) + xml + rest


VST3_CHUNK = re.compile(r"(<vst3 [^>]*>.*?<chunk>)([A-Za-z0-9+/=]+)(</chunk>)", re.S)


def edit_vst3_states(session_file, edit):
    """Edits every VST 3 instance's state in a saved session; returns how many there were."""
    with open(session_file) as f:
        text = f.read()

    def rewrite(match):
        preset = edit_vst3_preset(base64.b64decode(match.group(2)), edit)
        return match.group(1) + base64.b64encode(preset).decode() + match.group(3)

    text, count = VST3_CHUNK.subn(rewrite, text)
    with open(session_file, "w") as f:
        f.write(text)
    return count


def vst3_states(session_file):
    """The XML of every VST 3 instance's state in a saved session."""
    with open(session_file) as f:
        text = f.read()
    states = []

    def keep(component):
        states.append(state_xml(component)[0].decode())
        return component

    for match in VST3_CHUNK.finditer(text):
        edit_vst3_preset(base64.b64decode(match.group(2)), keep)
    return states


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

    # The VST 3 instances choose to follow their track's colour, as in the options panel.
    session_file = os.path.join(work, "session", "corvane.ardour")
    vst3_count = sum(1 for track in tracks if track["format"] == "VST3")
    edited = edit_vst3_states(session_file, follow_track_colour)
    checker.check(edited == vst3_count, f"{edited} VST 3 states in the saved session, expected {vst3_count}")

    # 3. The saved session reloaded: the same parameters and the same output. Meanwhile the
    # instances are in a scene of the test's own, where the VST 3 ones carry the names Ardour
    # gave their tracks.
    scene_names = set()
    lines = ardour.run("reload", plan, scene_names)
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

    # Ardour told the reloaded VST 3 instances their track's colour, which they now follow.
    for state in vst3_states(session_file):
        colour = re.search(r"<widgetColour>([0-9a-f]*)</widgetColour>", state)
        checker.check("<widgetColourFollowsTrack>1</widgetColourFollowsTrack>" in state,
                      "a reloaded VST 3 instance no longer follows its track's colour")
        checker.check(colour is not None and colour.group(1) == FOLLOWED_COLOUR,
                      f"a reloaded VST 3 instance's colour is {colour and colour.group(1)}, "
                      f"its track's {FOLLOWED_COLOUR}")

    for track in tracks:
        if track["format"] == "VST3":
            checker.check(track["name"] in scene_names,
                          f"{track['name']}: its name is not in the shared scene (names there: {sorted(scene_names)})")
    print(f"names in the shared scene while Ardour ran: {sorted(scene_names)}")

    print(f"Ardour runs took {time.monotonic() - started:.1f} s")
    print(f"{checker.passed} passed, {len(checker.failures)} failed")
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
