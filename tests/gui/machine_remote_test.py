#!/usr/bin/python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""One remote-control endpoint for the computer. Two Standalones, A and B, with remote control on
at the same port: A, first, holds it and serves both processes' sources, numbered in the order in
which they joined the scene (A's object 1, B's object 2); a change of object 2 sent to the port
moves B's source. Killed, A lets the port go, and B takes it over within a second or so: the port
then answers with B's source alone, as object 1.

    machine_remote_test.py <Standalone program>
"""

import os
import shutil
import signal
import socket
import struct
import sys
import tempfile
import time

from guitest import bound_socket, osc, VirtualDisplay, fail

program = sys.argv[1]
homes = []


probe = bound_socket()
port = probe.getsockname()[1]
probe.close()
sender = bound_socket()


def start(display, name):
    """A Standalone on the shared port, its answers to a socket of its own."""
    home = tempfile.mkdtemp(prefix=f"corvane-remote-{name}-")
    homes.append(home)
    alsa_config = os.path.join(home, "alsa.conf")
    open(alsa_config, "w").close()  # no sound devices at all
    answers = bound_socket()
    answers.settimeout(0.1)
    os.makedirs(os.path.join(home, ".config", "Kestrune"))
    with open(os.path.join(home, ".config", "Kestrune", "Corvane.settings"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                '  <VALUE name="oscEnabled" val="1"/>\n'
                f'  <VALUE name="oscPort" val="{port}"/>\n'
                f'  <VALUE name="oscFeedback" val="127.0.0.1:{answers.getsockname()[1]}"/>\n'
                '</PROPERTIES>\n')
    process = display.start([program], home=home, extra_env={"ALSA_CONFIG_PATH": alsa_config})
    return process, answers


def listing(answers):
    """The port's answer to /corvane/list, on a process's socket: {object number: azimuth}."""
    sender.sendto(osc("/corvane/list"), ("127.0.0.1", port))
    prefix = osc("/corvane/list", "ifffff")
    found = {}
    end = time.time() + 0.4
    while time.time() < end:
        try:
            packet = answers.recv(2048)
        except socket.timeout:
            continue
        if packet.startswith(prefix) and len(packet) >= len(prefix) + 8:
            number, azimuth = struct.unpack(">if", packet[len(prefix):len(prefix) + 8])
            found[number] = azimuth
    return found


def wait_for(what, condition, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        result = condition()
        if result:
            return result
    fail(f"{what} did not come within {timeout} s")


with VirtualDisplay() as display:
    a, a_answers = start(display, "A")
    # A's source first in the scene: it is object 1 everywhere.
    wait_for("A's own source at its port", lambda: listing(a_answers).get(1) is not None)
    sender.sendto(osc("/corvane/1/azimuth", "f", struct.pack(">f", -60.0)), ("127.0.0.1", port))

    b, b_answers = start(display, "B")
    try:
        # A serves B's source too, as object 2; B, which finds the port taken, answers nothing.
        both = wait_for("B's source at A's port", lambda: (lambda l: l if len(l) == 2 else None)(listing(a_answers)))
        print(f"the port lists {both}")
        if abs(both[1] + 60.0) > 0.01:
            fail(f"object 1 (A's) is at {both[1]}, not -60")

        # A change of object 2 sent to the port moves B's source, through B's host.
        sender.sendto(osc("/corvane/2/azimuth", "f", struct.pack(">f", 45.0)), ("127.0.0.1", port))
        moved = wait_for("object 2 at 45", lambda: (lambda l: l if abs(l.get(2, 0.0) - 45.0) < 0.01 else None)(listing(a_answers)))
        print(f"after /corvane/2/azimuth 45: {moved}")
        if abs(moved[1] + 60.0) > 0.01:
            fail("object 1 (A's) moved with object 2")
        if listing(b_answers):
            fail("B answered while A held the port")

        # A killed: B takes the port over and serves its own source, now object 1.
        killed = time.time()
        a.send_signal(signal.SIGKILL)
        a.wait(timeout=10)
        wait_for("B at the port", lambda: listing(b_answers))
        taken = time.time() - killed
        # A's source leaves the scene once it has stopped beating.
        alone = wait_for("A's source gone", lambda: (lambda l: l if l.get(1) is not None and 2 not in l else None)(listing(b_answers)))
        if abs(alone[1] - 45.0) > 0.01:
            fail(f"B's source, object 1 now, is at {alone[1]}, not 45")
        print(f"A killed: B took the port over and answered {taken:.2f} s later (each question waits 0.4 s for"
              f" its answers); with A's source gone, the port lists {alone}")
    finally:
        for process in (a, b):
            if process.poll() is None:
                process.kill()
                process.wait(timeout=10)

for home in homes:
    shutil.rmtree(home, ignore_errors=True)
print("one endpoint for the computer: A served A's and B's sources, and B took the port over when A went")
