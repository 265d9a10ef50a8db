# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""A private X server with a window manager, and the few things the window tests do in it."""

import atexit
import os
import shutil
import socket
import subprocess
import sys
import time

from PIL import Image

# Every Corvane process of a user shares one scene: a window test shows the sources of its own
# programs only, never those of tests beside it or of the user's own session. Its segment goes
# with the test.
SCENE_GROUP = "gui-%d" % os.getpid()
os.environ["CORVANE_SCENE_GROUP"] = SCENE_GROUP


def _remove_scene():
    try:
        os.unlink("/dev/shm/corvane-scene-%d-%s" % (os.geteuid(), SCENE_GROUP))
    except OSError:
        pass


atexit.register(_remove_scene)


def osc(address, tags="", arguments=b""):
    """An OSC message: its address, type tags and the arguments already packed."""
    def padded(text):
        data = text.encode() + b"\0"
        return data + b"\0" * (-len(data) % 4)
    return padded(address) + padded("," + tags) + arguments


def bound_socket():
    """A UDP socket on a free loopback port."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    return sock


def screenshot_until(display, path, ok, timeout=10.0):
    """Screenshots until `ok` accepts one (a loaded machine may take a while to draw); returns
    the last screenshot and whether it was accepted."""
    deadline = time.time() + timeout
    while True:
        display.settle(0.3)
        shot = display.screenshot(path)
        if ok(shot):
            return shot, True
        if time.time() > deadline:
            return shot, False


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def near_colour(pixel, colour, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel[:3], colour))


def read_status(path, ready, timeout=20.0, required=True):
    """Waits until the status file parses and `ready` accepts it; returns {name: [numbers]}.
    Fails the test on timeout, or returns None when not `required`."""
    deadline = time.time() + timeout
    status = {}
    while time.time() < deadline:
        try:
            with open(path) as f:
                status = {}
                for line in f:
                    name, *values = line.split()
                    status[name] = [float(v) if "." in v or "e" in v else int(v) for v in values]
            if status and ready(status):
                return status
        except (OSError, ValueError, KeyError):
            pass
        time.sleep(0.1)
    if not required:
        return None
    fail(f"timed out waiting for {path}: {status}")


def act_until(action, path, ready, attempts=3, timeout=6.0):
    """Performs a mouse action until the status shows its effect: on a loaded machine a click
    can reach a popup or panel before the window is on the screen."""
    for _ in range(attempts - 1):
        action()
        status = read_status(path, ready, timeout=timeout, required=False)
        if status is not None:
            return status
    action()
    return read_status(path, ready)


class VirtualDisplay:
    def __init__(self, size="1280x800x24", window_manager=True):
        self.size = size
        self.window_manager = window_manager
        self.processes = []
        for tool in ("Xvfb", "openbox", "xdotool", "import"):
            if shutil.which(tool) is None:
                fail(f"{tool} is not installed")

    def __enter__(self):
        for number in range(90, 140):
            if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
                break
        self.display = f":{number}"
        self.env = dict(os.environ, DISPLAY=self.display)
        self._spawn(["Xvfb", self.display, "-screen", "0", self.size, "-nolisten", "tcp"])
        self._wait_for_server()
        if self.window_manager:
            self._spawn(["openbox"])
            time.sleep(1.0)
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
        return False

    def _spawn(self, command, **kwargs):
        process = subprocess.Popen(command, env=kwargs.pop("env", self.env), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def _wait_for_server(self):
        for _ in range(100):
            if subprocess.run(["xdotool", "getmouselocation"], env=self.env, capture_output=True).returncode == 0:
                return
            time.sleep(0.1)
        fail("the X server did not start")

    def start(self, command, home, extra_env=None):
        return self._spawn(command, env=dict(self.env, HOME=home, **(extra_env or {})))

    def run(self, *args, timeout=20):
        result = subprocess.run(["timeout", str(timeout), *args], env=self.env, capture_output=True, text=True)
        if result.returncode != 0:
            fail(f"{' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def find_window(self, title, timeout=20):
        return self.run("xdotool", "search", "--sync", "--onlyvisible", "--name", title, timeout=timeout).split()[0]

    def is_window_shown(self, title):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], env=self.env, capture_output=True, text=True)
        return result.returncode == 0 and result.stdout.strip() != ""

    def settle(self, seconds=0.6):
        time.sleep(seconds)

    def screenshot(self, path):
        self.run("import", "-window", "root", path)
        return Image.open(path).convert("RGB")

    def drag(self, start, end, steps=12):
        start = (int(round(start[0])), int(round(start[1])))
        end = (int(round(end[0])), int(round(end[1])))
        self.run("xdotool", "mousemove", str(start[0]), str(start[1]))
        time.sleep(0.4)
        self.run("xdotool", "mousemove", str(start[0] + 1), str(start[1]))  # a move event picks the source
        time.sleep(0.3)
        self.run("xdotool", "mousedown", "1")
        time.sleep(0.1)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.run("xdotool", "mousemove", str(x), str(y))
            time.sleep(0.05)
        time.sleep(0.3)
        self.run("xdotool", "mouseup", "1")
        time.sleep(0.5)

    def click(self, position):
        x, y = int(round(position[0])), int(round(position[1]))
        self.run("xdotool", "mousemove", str(x), str(y))
        time.sleep(0.2)
        self.run("xdotool", "click", "1")
        time.sleep(0.5)


def find_image(shot, window, reference, xs, ys, search, tolerance, what):
    """Where `reference` sits on the screen near the window's top left corner: the pixels at
    `xs` x `ys` of it matched one by one over `search` (dx, dy) offsets; fails beyond an error
    of `tolerance` per pixel."""
    patch = [(x, y, reference.getpixel((x, y))) for x in xs for y in ys]
    wx, wy, _, _ = window
    best = None
    for oy in range(wy, wy + search[1]):
        for ox in range(wx, wx + search[0]):
            error = 0
            for x, y, colour in patch:
                error += sum(abs(a - b) for a, b in zip(shot.getpixel((ox + x, oy + y)), colour))
                if best is not None and error >= best[0]:
                    break
            if best is None or error < best[0]:
                best = (error, ox, oy)
    if best is None or best[0] > len(patch) * tolerance:
        fail(f"{what} is not on the screen (best match {best})")
    return best[1], best[2]


def window_geometry(display, window_id):
    """The window's x, y, width and height on the screen."""
    geometry = display.run("xdotool", "getwindowgeometry", "--shell", window_id)
    values = dict(line.split("=") for line in geometry.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def screenshot_until_found(display, path, find, attempts=10):
    """Takes screenshots until `find` locates what it looks for in one: a window may still be
    drawing its first frame on a busy machine. Returns the screenshot and what `find` returned."""
    for attempt in range(attempts):
        shot = display.screenshot(path)
        try:
            return shot, find(shot)
        except SystemExit:
            if attempt == attempts - 1:
                raise
            time.sleep(1.0)
