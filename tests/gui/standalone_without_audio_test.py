#!/usr/bin/python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Standalone on a machine without any sound device (ALSA given a configuration that names
none): remote control moves the instance and answers its questions, and the options panel opens
the scene window, as they do with a device. The screenshot of the moved editor beside the scene
window goes to the artifacts as standalone-without-audio-device.png.

    standalone_without_audio_test.py <Standalone program> <editor background JPEG> <artifact folder>
"""

import glob
import os
import shutil
import socket
import struct
import sys
import tempfile
import time

from PIL import Image

from guitest import VirtualDisplay, fail, find_image, screenshot_until_found, window_geometry

program, background_path, artifacts = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(artifacts, exist_ok=True)
home = tempfile.mkdtemp(prefix="corvane-no-audio-")
alsa_config = os.path.join(home, "alsa.conf")
open(alsa_config, "w").close()  # no devices at all, not even ALSA's default one


def free_port(sock=None):
    sock = sock or socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    return sock, sock.getsockname()[1]


# Remote control on, its answers to a port of ours.
answers, answer_port = free_port()
answers.settimeout(0.2)
probe, port = free_port()
probe.close()
os.makedirs(os.path.join(home, ".config", "Kestrune"))
with open(os.path.join(home, ".config", "Kestrune", "Corvane.settings"), "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
            '  <VALUE name="oscEnabled" val="1"/>\n'
            f'  <VALUE name="oscPort" val="{port}"/>\n'
            f'  <VALUE name="oscFeedback" val="127.0.0.1:{answer_port}"/>\n'
            '</PROPERTIES>\n')


def osc(address, tags="", arguments=b""):
    def padded(text):
        data = text.encode() + b"\0"
        return data + b"\0" * (-len(data) % 4)
    return padded(address) + padded("," + tags) + arguments


def listed_azimuth(packet):
    """Object 1's azimuth in a /corvane/list answer, or None for any other packet."""
    prefix = osc("/corvane/list", "ifffff")
    if not packet.startswith(prefix) or len(packet) < len(prefix) + 8:
        return None
    number, azimuth = struct.unpack(">if", packet[len(prefix):len(prefix) + 8])
    return azimuth if number == 1 else None


def saved_audio_setup():
    for path in glob.glob(os.path.join(home, ".config", "*.settings")):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if 'name="audioSetup"' in text:
            return 'name="audioSetup" val=""' not in text
    fail("the Standalone saved no audio setup")


EDITOR_SIZE = (556, 503)
background = Image.open(background_path).convert("RGB")
sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)

with VirtualDisplay() as display:
    app = display.start([program], home=home, extra_env={"ALSA_CONFIG_PATH": alsa_config})
    window_id = display.find_window("Corvane")
    display.settle(1.0)
    # Clear of where the scene window opens (100, 100), which stays on top.
    display.run("xdotool", "windowmove", window_id, "700", "60")
    display.settle(1.5)

    # A movement, then a question whose answer shows it; sent again until the answer comes.
    azimuth = None
    deadline = time.time() + 20
    while azimuth is None and time.time() < deadline:
        sender.sendto(osc("/corvane/1/azimuth", "f", struct.pack(">f", 90.0)), ("127.0.0.1", port))
        sender.sendto(osc("/corvane/list"), ("127.0.0.1", port))
        end = time.time() + 1.0
        while time.time() < end:
            try:
                found = listed_azimuth(answers.recv(2048))
            except socket.timeout:
                continue
            if found is not None and abs(found - 90.0) < 0.01:
                azimuth = found
                break
    if azimuth is None:
        fail("without an audio device, remote control neither moved the instance nor answered")

    window = window_geometry(display, window_id)
    shot, (ex, ey) = screenshot_until_found(
        display, os.path.join(artifacts, "tmp-no-audio.png"),
        lambda shot: find_image(shot, window, background, range(10, 170, 8), range(4, 26, 4), (12, 140), 30,
                                "the editor's background"))

    display.click((ex + 537, ey + 14))  # the gear
    display.settle()
    display.click((ex + 377, ey + 184))  # Open/Close Nimbo Scene
    display.find_window("Nimbo Scene", timeout=10)
    display.settle()
    display.screenshot(os.path.join(artifacts, "standalone-without-audio-device.png"))
    os.remove(os.path.join(artifacts, "tmp-no-audio.png"))

    # Quitting saves the audio setup: none, so no device was ever open.
    wx, wy, ww, wh = window_geometry(display, window_id)
    display.click((wx + ww - 18, wy + 13))
    app.wait(timeout=20)

if saved_audio_setup():
    fail("the Standalone opened an audio device: the test did not run without one")

shutil.rmtree(home, ignore_errors=True)
print(f"without an audio device: remote control set azimuth {azimuth:.1f} and answered; the scene window opened")
