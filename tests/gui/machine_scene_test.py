#!/usr/bin/python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""One scene for every Corvane process: two Standalones A and B (no sound device, remote
control on) and, where jalv and a JACK server are installed, an LV2 instance under jalv. A's
scene window draws A's source plain and the others' sources with a ring; dragging B's source
there moves B; once B is killed its source leaves A's window. Screenshots go to the artifacts
as machine-scene-two-processes.png (every source, before the drag), machine-scene-tooltip.png
(B's source pointed at) and machine-scene-after-kill.png.

    machine_scene_test.py <Standalone program> <editor background JPEG> <artifact folder> [<LV2 bundle>]
"""

import math
import os
import random
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

from PIL import Image

from guitest import bound_socket, osc, SCENE_GROUP, VirtualDisplay, fail, find_image, near_colour, screenshot_until_found, window_geometry

program, background_path, artifacts = sys.argv[1], sys.argv[2], sys.argv[3]
monitor_program = os.environ.get("CORVANE_MONITOR_STANDALONE", "")
lv2_bundle = sys.argv[4] if len(sys.argv) > 4 else None
os.makedirs(artifacts, exist_ok=True)
background = Image.open(background_path).convert("RGB")
scratch = os.path.join(artifacts, "tmp-machine-scene.png")
homes = []

LV2_URI = "https://kestrune.example/plugins/corvane"
RING_OFFSETS = [(dx, dy) for dx in (-9, 9) for dy in (-9, 9)]  # on the ring's radius of 13 px
DOT_OFFSETS = [(dx, dy) for dx in (-4, 4) for dy in (-4, 4)]  # inside the dot over the marker


class Standalone:
    """A Standalone with a home of its own, no sound device and remote control answering to a
    socket of ours."""

    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)

    def __init__(self, display, name, number):
        # Its source's object number: remote control numbers every source of the computer's
        # scene, in the order in which they joined it.
        self.number = number
        self.name = name
        self.home = tempfile.mkdtemp(prefix=f"corvane-scene-{name}-")
        homes.append(self.home)
        alsa_config = os.path.join(self.home, "alsa.conf")
        open(alsa_config, "w").close()  # no devices at all, not even ALSA's default one
        self.answers = bound_socket()
        self.answers.settimeout(0.1)
        probe = bound_socket()
        self.port = probe.getsockname()[1]
        probe.close()
        os.makedirs(os.path.join(self.home, ".config", "Kestrune"))
        with open(os.path.join(self.home, ".config", "Kestrune", "Corvane.settings"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                    '  <VALUE name="oscEnabled" val="1"/>\n'
                    f'  <VALUE name="oscPort" val="{self.port}"/>\n'
                    f'  <VALUE name="oscFeedback" val="127.0.0.1:{self.answers.getsockname()[1]}"/>\n'
                    '</PROPERTIES>\n')
        self.process = display.start([program], home=self.home, extra_env={"ALSA_CONFIG_PATH": alsa_config})

    def send(self, packet):
        self.sender.sendto(packet, ("127.0.0.1", self.port))

    def azimuth(self):
        """Its source's azimuth as /corvane/list reports it, or None without an answer."""
        self.send(osc("/corvane/list"))
        prefix = osc("/corvane/list", "ifffff")
        end = time.time() + 0.5
        while time.time() < end:
            try:
                packet = self.answers.recv(2048)
            except socket.timeout:
                continue
            if packet.startswith(prefix) and len(packet) >= len(prefix) + 8:
                number, azimuth = struct.unpack(">if", packet[len(prefix):len(prefix) + 8])
                if number == self.number:
                    return azimuth
        return None

    def wait_for_azimuth(self, expected, tolerance, timeout=20, send=True):
        """Until the instance reports `expected`; sends it too unless `send` is off."""
        deadline = time.time() + timeout
        found = None
        while time.time() < deadline:
            if send:
                self.send(osc(f"/corvane/{self.number}/azimuth", "f", struct.pack(">f", expected)))
            found = self.azimuth()
            if found is not None and abs(found - expected) <= tolerance:
                return found
        fail(f"{self.name} reports azimuth {found}, expected {expected}")


def new_window(display, known, timeout=20):
    """The id of a visible window titled Corvane other than those `known`."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Corvane$"], env=display.env,
                                capture_output=True, text=True)
        ids = [i for i in result.stdout.split() if i not in known]
        if ids:
            return ids[0]
        time.sleep(0.2)
    fail("no new Corvane window showed")


def find_editor(display, window_id):
    window = window_geometry(display, window_id)
    _, (ex, ey) = screenshot_until_found(
        display, scratch,
        lambda shot: find_image(shot, window, background, range(10, 170, 8), range(4, 26, 4), (12, 140), 30,
                                "the editor's background"))
    return ex, ey


def is_grid(pixel):
    # The grid's half-transparent accent over the window's white, on one pixel or smoothed over two.
    r, g, b = pixel
    return b > 200 and b - r > 40


def line_centres(values):
    """The centres of the runs of grid pixels along one row or column: (position, is_grid)."""
    centres, run = [], []
    for position, grid in values:
        if grid:
            run.append(position)
        elif run:
            centres.append(sum(run) / len(run))
            run = []
    if run:
        centres.append(sum(run) / len(run))
    return centres


def find_pad(shot, window):
    """The pad's left, top, width and height on the screen, from its grid: columns every 45
    degrees from edge to edge, rows at 0.1, 0.3, 0.5, 0.7 and 0.9 of its height."""
    wx, wy, ww, wh = window
    row = wy + int(wh * 0.42)
    columns = line_centres((x, is_grid(shot.getpixel((x, row)))) for x in range(wx + 4, wx + ww - 4))
    column = wx + int(ww * 0.06)
    rows = line_centres((y, is_grid(shot.getpixel((column, y)))) for y in range(wy + 30, wy + wh - 4))
    if len(columns) != 7 or len(rows) != 5:
        fail(f"the scene window's grid is not where expected: columns {columns}, rows {rows}")
    width = (columns[-1] - columns[0]) * 8 / 6
    height = (rows[-1] - rows[0]) / 0.8
    # Lines one pixel wide are drawn centred on their position: the pixel's centre is half a pixel on.
    return columns[0] - width / 8 + 0.5, rows[0] - height * 0.1 + 0.5, width, height


def distance(a, b):
    return sum(abs(x - y) for x, y in zip(a, b))


def pixel_at(centre):
    # Pixel i covers the pad's coordinates from i to i + 1.
    return int(math.floor(centre[0])), int(math.floor(centre[1]))


def ring_contrast(shot, centre):
    """For each diagonal, how far the pixels on the ring's radius (a 3 x 3 block round it, for
    the ring's smoothing) lie from the pad's background nearby at most."""
    x, y = pixel_at(centre)
    reference = shot.getpixel((x + 20, y + 22))
    return [max(distance(shot.getpixel((x + dx + i, y + dy + j)), reference) for i in (-1, 0, 1) for j in (-1, 0, 1))
            for dx, dy in RING_OFFSETS]


def marker_drawn(shot, centre):
    """The source's dot, drawn over its marker, in the accent colour (the grid's lines through
    the centre are half as strong)."""
    x, y = pixel_at(centre)
    return all(r < 70 and b > 180 for r, _, b in (shot.getpixel((x + dx, y + dy)) for dx, dy in DOT_OFFSETS))


def tooltip_box(shot, window):
    """The bounds of the tooltip's pale yellow inside the window, or None."""
    wx, wy, ww, wh = window
    found = [(x, y) for y in range(wy, wy + wh, 2) for x in range(wx, wx + ww, 2)
             if near_colour(shot.getpixel((x, y)), (238, 238, 187), 12)]
    if len(found) < 100:
        return None
    xs, ys = [x for x, _ in found], [y for _, y in found]
    return min(xs), min(ys), max(xs), max(ys)


def poll_screenshots(display, find, timeout):
    """Screenshots until `find` returns something for one, for up to `timeout` seconds: the
    screenshot and what it returned (None at the end)."""
    deadline = time.time() + timeout
    while True:
        shot = display.screenshot(scratch)
        found = find(shot)
        if found is not None or time.time() > deadline:
            return shot, found
        time.sleep(0.05)


def start_jalv(display):
    """Corvane's LV2 under jalv on a private dummy JACK server, at azimuth +45, elevation +36;
    None where they are not installed."""
    if lv2_bundle is None or not os.path.isfile(os.path.join(lv2_bundle, "manifest.ttl")) \
            or shutil.which("jalv") is None or shutil.which("jackd") is None:
        print("no LV2 instance under jalv: the bundle, jalv or jackd is missing")
        return None, None
    home = tempfile.mkdtemp(prefix="corvane-scene-jalv-")
    homes.append(home)
    server = f"corvane-scene-{os.getpid()}"
    environment = dict(display.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), JACK_DEFAULT_SERVER=server,
                       JACK_NO_AUDIO_RESERVATION="1", LV2_PATH=os.path.dirname(os.path.realpath(lv2_bundle)))
    jackd = subprocess.Popen(["jackd", "-n", server, "-d", "dummy", "-r", "48000", "-p", "512"], env=environment,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    jalv = subprocess.Popen(["jalv", "-x", "-n", "corvane", "-c", "azimuth=0.625", "-c", "elevation=0.7", LV2_URI],
                            env=environment, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return jackd, jalv


def start_monitor(display, yaw):
    """Corvane Monitor's Standalone, no sound device, its tracker on a port of its own, turned by it."""
    home = tempfile.mkdtemp(prefix="corvane-scene-monitor-")
    homes.append(home)
    alsa_config = os.path.join(home, "alsa.conf")
    open(alsa_config, "w").close()
    probe = bound_socket()
    port = probe.getsockname()[1]
    probe.close()
    os.makedirs(os.path.join(home, ".config", "Kestrune"))
    with open(os.path.join(home, ".config", "Kestrune", "CorvaneMonitor.settings"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                '  <VALUE name="oscEnabled" val="1"/>\n'
                f'  <VALUE name="oscPort" val="{port}"/>\n'
                '</PROPERTIES>\n')
    process = display.start([monitor_program], home=home, extra_env={"ALSA_CONFIG_PATH": alsa_config})
    window = display.find_window("Corvane Monitor", timeout=20)
    display.run("xdotool", "windowmove", window, "20", "460")
    tracker = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)

    def turn():
        tracker.sendto(osc("/corvane/monitor/yaw", "f", struct.pack(">f", yaw)), ("127.0.0.1", port))

    return process, window, turn


def stop(process):
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


with VirtualDisplay(size="1600x1000x24") as display:
    a = Standalone(display, "A", 1)
    a_window = new_window(display, [])
    display.run("xdotool", "windowmove", a_window, "1000", "20")
    b = Standalone(display, "B", 2)
    b_window = new_window(display, [a_window])
    display.run("xdotool", "windowmove", b_window, "1000", "480")
    jackd, jalv = start_jalv(display)
    try:
        # A at -90 degrees, B at +90, both on the horizon.
        a.wait_for_azimuth(-90.0, 0.01)
        b.wait_for_azimuth(90.0, 0.01)

        display.run("xdotool", "windowactivate", "--sync", a_window)
        display.settle(1.0)
        ex, ey = find_editor(display, a_window)
        display.click((ex + 537, ey + 14))  # the gear
        display.click((ex + 377, ey + 184))  # Open/Close Nimbo Scene
        scene_window = display.find_window("Nimbo Scene", timeout=10)
        display.run("xdotool", "mousemove", "5", "995")  # the pointer off the pad: no source picked
        scene = None

        def at(pad, pad_x, pad_y):
            return pad[0] + pad_x * pad[2], pad[1] + pad_y * pad[3]

        def shows_all(shot):
            # Read again each time: the window manager may place the window after it shows.
            global scene
            scene = window_geometry(display, scene_window)
            pad = find_pad(shot, scene)
            a_at, b_at = at(pad, 0.25, 0.5), at(pad, 0.75, 0.5)
            if not marker_drawn(shot, a_at) or not marker_drawn(shot, b_at):
                fail(f"the sources are not drawn at A {a_at}, B {b_at}")
            if jalv is not None and jalv.poll() is not None:
                fail(f"jalv exited ({jalv.returncode}) before its source showed")
            if jalv is not None and not marker_drawn(shot, at(pad, 0.625, 0.3)):
                fail(f"jalv's source is not drawn at {at(pad, 0.625, 0.3)}")
            return pad

        shot, pad = screenshot_until_found(display, scratch, shows_all, attempts=20)
        shot.save(os.path.join(artifacts, "machine-scene-two-processes.png"))
        first_shot = shot
        a_at, b_at, c_at = at(pad, 0.25, 0.5), at(pad, 0.75, 0.5), at(pad, 0.625, 0.3)
        print(f"pad at {pad[0]:.1f}, {pad[1]:.1f}, {pad[2]:.1f} x {pad[3]:.1f}; scene window {scene}")

        # A's own source has no ring; those of the other processes have one.
        own = ring_contrast(shot, a_at)
        if max(own) > 60:
            fail(f"A's own source has something on the ring's radius: {own}")
        for name, centre in (("B", b_at), ("jalv", c_at)) if jalv is not None else (("B", b_at),):
            other = ring_contrast(shot, centre)
            if min(other) < 120:
                fail(f"{name}'s source in A's window has no ring: {other} (A's own: {own})")
            print(f"ring contrast round {name}'s source {other}, round A's own {own}")

        # Pointing at B's source shows its tooltip, which names B's process (read on the
        # artifact: the test checks that it shows).
        display.run("xdotool", "mousemove", str(int(b_at[0])), str(int(b_at[1])))
        display.run("xdotool", "mousemove", str(int(b_at[0]) + 1), str(int(b_at[1])))

        shot, box = poll_screenshots(display, lambda shot: tooltip_box(shot, scene), timeout=10)
        if box is None:
            fail("no tooltip showed for B's source")
        shot.crop((scene[0], scene[1], scene[0] + scene[2], scene[1] + scene[3])).save(
            os.path.join(artifacts, "machine-scene-tooltip.png"))
        print(f"tooltip of B's source (process {b.process.pid}) at {box}")

        # Dragging B's source to azimuth 0 in A's window moves B; A stays.
        display.drag(b_at, at(pad, 0.5, 0.5))
        moved = b.wait_for_azimuth(0.0, 2.0, send=False)
        own_azimuth = a.azimuth()
        if own_azimuth is None or abs(own_azimuth + 90.0) > 0.01:
            fail(f"A's own source moved to {own_azimuth}")
        print(f"B dragged in A's window: B reports azimuth {moved:.2f}, A {own_azimuth:.2f}")
        display.run("xdotool", "mousemove", "5", "995")

        # Killed, B stops beating: its source leaves A's window (from where it was dragged to).
        b_now = at(pad, 0.5 + moved / 360.0, 0.5)

        def b_shown(shot):
            return marker_drawn(shot, b_now) or max(ring_contrast(shot, b_now)) > 60

        if poll_screenshots(display, lambda shot: True if b_shown(shot) else None, timeout=10)[1] is None:
            fail(f"B's source is not drawn where it was dragged to, {b_now}")
        killed = time.time()
        b.process.send_signal(signal.SIGKILL)
        shot, gone = poll_screenshots(display, lambda shot: None if b_shown(shot) else time.time(), timeout=10)
        if gone is None:
            fail("B's source still shows in A's window 10 s after B was killed")
        b.process.wait(timeout=10)
        shot.save(os.path.join(artifacts, "machine-scene-after-kill.png"))
        # Nothing is left where B's source was: the pad there as before any source came near.
        x, y = pixel_at(b_now)
        area = (x - 18, y - 18, x + 19, y + 19)
        left = [distance(p, q) for p, q in zip(shot.crop(area).getdata(), first_shot.crop(area).getdata())]
        if max(left) > 24:
            fail(f"B's source left pixels behind in A's window (differing by up to {max(left)})")
        x, y = pixel_at(b_at)  # where it was before the drag: the grid only, which is half as strong
        if any(r < 100 for r, _, _ in shot.crop((x - 18, y - 18, x + 19, y + 19)).getdata()):
            fail("B's source left pixels behind where it was before the drag")
        if not marker_drawn(shot, a_at) or max(ring_contrast(shot, a_at)) > 60:
            fail("A's own source changed after B was killed")
        if jalv is not None and min(ring_contrast(shot, c_at)) < 120:
            fail("jalv's source left A's window with B")
        print(f"B's source left A's window {gone - killed:.2f} s after B was killed")

        # Corvane Monitor joins: a listener turned 30 degrees to the left, whose facing every
        # scene window marks, and whose editor shows the sources where they are heard.
        if monitor_program:
            monitor = start_monitor(display, yaw=30.0)
            facing_x = pad[0] + (0.5 - 30.0 / 360.0) * pad[2]

            def facing_marked(shot):
                # Sent until the window shows it: a first datagram may come before the tracker's
                # endpoint listens.
                monitor[2]()
                # The facing line, in the lower part of the pad where no source lies.
                for dx in range(-3, 4):
                    if near_colour(shot.getpixel((int(facing_x) + dx, int(pad[1] + pad[3] * 0.85))), (0xf2, 0xb2, 0x33), 50):
                        return True
                return None

            shot, marked = poll_screenshots(display, facing_marked, timeout=20)
            shot.save(os.path.join(artifacts, "machine-scene-with-listener.png"))
            if marked is None:
                fail(f"A's window does not mark the listener's facing at x {facing_x:.0f}")
            mx, my, mw, mh = window_geometry(display, monitor[1])
            shot.crop((mx, my, mx + mw, my + mh)).save(os.path.join(artifacts, "machine-scene-monitor-editor.png"))
            print(f"the Monitor's facing (yaw 30) marked in A's window at x {facing_x:.0f}")
            stop(monitor[0])

        # Another process of the user writes garbage over every slot for a while (random bytes,
        # values that are no numbers, lengths without an end, repeated ids): the windows and
        # hosts carry on, and once it stops the sources that are there come back.
        segment = "/dev/shm/corvane-scene-%d-%s" % (os.geteuid(), SCENE_GROUP)
        header, slots = 64, 1024 * 256
        with open(segment, "r+b") as f:
            end = time.time() + 1.5
            while time.time() < end:
                f.seek(header + random.randrange(0, slots - 256) // 4 * 4)
                f.write(random.choice([os.urandom(256), b"\xff" * 256, struct.pack("<f", float("nan")) * 64,
                                       b"\x01\x00\x00\x00" * 64]))
                if random.random() < 0.01:
                    f.seek(header)
                    f.write(os.urandom(slots))
        for name, app in (("A", a.process), ("jalv", jalv)):
            if app is not None and app.poll() is not None:
                fail(f"{name} exited ({app.returncode}) after garbage in the shared scene")

        def recovered(shot):
            if not marker_drawn(shot, a_at):
                return None
            return True if jalv is None or min(ring_contrast(shot, c_at)) >= 120 else None

        shot, back = poll_screenshots(display, recovered, timeout=10)
        if back is None:
            shot.save(os.path.join(artifacts, "machine-scene-after-garbage.png"))
            fail("A's or jalv's source is not drawn after garbage in the shared scene ("
                 f"A's marker {'drawn' if marker_drawn(shot, a_at) else 'missing'}, jalv's ring {ring_contrast(shot, c_at)})")
        shot.save(os.path.join(artifacts, "machine-scene-after-garbage.png"))
        print("garbage over the shared scene's slots for 1.5 s: every process carried on, and the sources came back")
    finally:
        stop(jalv)
        stop(jackd)
        for app in (a, b):
            if app.process.poll() is None:
                app.process.kill()
                app.process.wait(timeout=10)

if os.path.exists(scratch):
    os.remove(scratch)
for home in homes:
    shutil.rmtree(home, ignore_errors=True)
print("machine scene: A's window showed " + ("A's, B's and jalv's" if jalv is not None else "A's and B's")
      + " sources, the others ringed; a drag there moved B; B's source left with B")
