#!/usr/bin/env python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Hosts the LV2 build in jalv (console mode, on a private JACK server with the dummy driver) and
checks that what jalv shows is what the plug-in plays: after loading states saved as lilv hosts
save them (with port values, with port values that differ from the plug-in's own state, and with
none, as Ardour saves them), after the user then sets a value (the one on display included), and
after remote control tries to move the source while no window of the plug-in exists.

Each case reads jalv's control values ("controls"), plays a constant signal into both inputs,
records the four outputs and compares them with those of a fresh instance started with the
values jalv shows.

Usage: jalv_host_test.py --writer LILV_STATE_WRITER --bundle LV2_BUNDLE --work FOLDER
"""

import argparse
import os
import shutil
import socket
import struct
import subprocess
import sys
import time

import jalv_session
from jalv_session import Failure, JackServer

URI = "https://kestrune.example/plugins/corvane"
SYMBOLS = ["azimuth", "elevation", "distance", "width", "gain"]
RATE = 48000
PERIOD = 512
LEVEL = 0.25
# The gains glide to their targets within 100 ms; what follows is steady.
SETTLE_SECONDS = 0.4
RECORD_SECONDS = 0.3
TOLERANCE = 1e-4


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def osc_message(address, *arguments):
    def padded(data):
        data += b"\0"
        return data + b"\0" * (-len(data) % 4)
    tags = "".join("s" if isinstance(a, str) else "f" for a in arguments)
    body = b"".join(padded(a.encode()) if isinstance(a, str) else struct.pack(">f", a) for a in arguments)
    return padded(address.encode()) + padded(("," + tags).encode()) + body


def start_server(name):
    """Plays a constant signal into both inputs and records the four outputs."""
    return JackServer(name, RATE, PERIOD, 2, 4, lambda channel, position, frames: [LEVEL] * frames)


class Jalv(jalv_session.Jalv):
    count = 0

    def __init__(self, server, environment, state=None, controls=None):
        Jalv.count += 1
        arguments = ["-l", state] if state else []
        for symbol, value in (controls or {}).items():
            arguments += ["-c", "%s=%.9g" % (symbol, value)]
        super().__init__(server, environment, URI, "corvane%d" % Jalv.count, "audio_out_4", SYMBOLS, arguments)

    def render(self):
        recorded = self.server.record(self.name, ["audio_in_1", "audio_in_2"], ["audio_out_%d" % (i + 1) for i in range(4)],
                                      SETTLE_SECONDS, RECORD_SECONDS)
        # Each output is constant once the gains have settled: its mean is the channel's gain.
        return [sum(channel) / len(channel) / LEVEL for channel in recorded]


def expect_close(what, actual, expected):
    if any(abs(a - e) > TOLERANCE * max(1.0, abs(e)) for a, e in zip(actual, expected)):
        raise Failure("%s: plays %s, the values on display play %s" % (what, ["%.6f" % v for v in actual], ["%.6f" % v for v in expected]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--writer", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    if shutil.which("jalv") is None or shutil.which("jackd") is None:
        print("jalv or jackd is not installed")
        return 77

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    osc_port = free_udp_port()
    config = os.path.join(args.work, "config")
    os.makedirs(os.path.join(config, "Kestrune"))
    with open(os.path.join(config, "Kestrune", "Corvane.settings"), "w") as settings:
        settings.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                       '  <VALUE name="oscEnabled" val="1"/>\n'
                       '  <VALUE name="oscPort" val="%d"/>\n'
                       '  <VALUE name="oscBindAddress" val="127.0.0.1"/>\n'
                       '  <VALUE name="oscFeedback" val=""/>\n'
                       '</PROPERTIES>\n' % osc_port)

    server_name = "corvane-jalv-%d" % os.getpid()
    environment = dict(os.environ, JACK_DEFAULT_SERVER=server_name, JACK_NO_AUDIO_RESERVATION="1",
                       LV2_PATH=os.path.dirname(os.path.realpath(args.bundle)),
                       XDG_CONFIG_HOME=config, DISPLAY=":59999")

    def write_state(name, *arguments):
        folder = os.path.join(args.work, name)
        subprocess.run([args.writer, URI, folder] + list(arguments), check=True, env=environment)
        return folder

    states = {
        "a state with port values": (write_state("saved", "azimuth=0.3", "gain=0.7", "width=0.4"),
                                     {"azimuth": 0.3, "gain": 0.7, "width": 0.4}),
        "a state whose port values differ from the plug-in's": (
            write_state("differs", "azimuth=0.3", "gain=0.7", "--port", "azimuth=0.6"),
            {"azimuth": 0.6, "gain": 0.7}),
        "a state without port values (as Ardour saves one)": (
            write_state("ardour", "azimuth=0.3", "gain=0.7", "--no-port-values"),
            {"azimuth": 0.5, "gain": 0.9}),
    }

    server = start_server(server_name)
    failures = []
    references = {}

    def reference(values):
        key = tuple(round(values[s], 6) for s in SYMBOLS)
        if key not in references:
            fresh = Jalv(server, environment, controls=values)
            try:
                references[key] = fresh.render()
            finally:
                fresh.close()
        return references[key]

    def check(what, instance, expected_display=None):
        shown = instance.controls()
        if expected_display:
            for symbol, value in expected_display.items():
                if abs(shown[symbol] - value) > 1e-6:
                    raise Failure("%s: jalv shows %s = %g, expected %g" % (what, symbol, shown[symbol], value))
        played = instance.render()
        expect_close(what, played, reference(shown))
        print("ok: %s (%s)" % (what, ", ".join("%s %g" % (s, shown[s]) for s in SYMBOLS)))
        return shown

    try:
        for what, (folder, display) in states.items():
            instance = Jalv(server, environment, state=folder)
            try:
                shown = check(what, instance, display)
                # The user sets the value on display, then another one.
                instance.set("azimuth", shown["azimuth"])
                instance.set("gain", shown["gain"])
                check(what + ", then the values on display set again", instance)
                instance.set("azimuth", 0.35)
                check(what + ", then azimuth set to 0.35", instance, {"azimuth": 0.35})
            except Failure as failure:
                failures.append(str(failure))
            finally:
                instance.close()

        # Remote control with no window: jalv cannot learn of a parameter change, so none is
        # made; the output convention, which the plug-in keeps itself, does change (which shows
        # that the messages arrived).
        instance = Jalv(server, environment, controls={"azimuth": 0.4})
        try:
            before = check("remote control without a window, before", instance, {"azimuth": 0.4})
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
                sender.sendto(osc_message("/corvane/1/azimuth", 0.8), ("127.0.0.1", osc_port))
                sender.sendto(osc_message("/adm/obj/1/azim", -120.0), ("127.0.0.1", osc_port))
                sender.sendto(osc_message("/corvane/1/format", "fuma"), ("127.0.0.1", osc_port))
            time.sleep(0.5)
            shown = instance.controls()
            if shown != before:
                raise Failure("remote control without a window changed what jalv shows: %s" % shown)
            played = instance.render()
            ambix = reference(shown)
            # FuMa: W X Y Z with W at -3 dB, from ambiX's W Y Z X.
            fuma = [ambix[0] / 2 ** 0.5, ambix[3], ambix[1], ambix[2]]
            expect_close("remote control without a window (FuMa)", played, fuma)
            print("ok: remote control without a window leaves the parameters as jalv shows them")
        except Failure as failure:
            failures.append(str(failure))
        finally:
            instance.close()
    finally:
        server.close()

    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
