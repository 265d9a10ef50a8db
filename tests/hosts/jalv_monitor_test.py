#!/usr/bin/env python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Hosts Corvane Monitor's LV2 in jalv (console mode, on a private JACK server with the dummy
driver): jalv lists the six controls at their defaults, and a 3 kHz tone from straight ahead
(W and X) is heard where the controls jalv sets say: at the right ear with the head turned to
the left (yaw 90), at the left with it turned to the right, in the middle when bypassed.

Usage: jalv_monitor_test.py --bundle LV2_BUNDLE --work FOLDER
"""

import argparse
import math
import os
import shutil
import sys

from jalv_session import Failure, JackServer, Jalv

URI = "https://kestrune.example/plugins/corvane-monitor"
DEFAULTS = {"yaw": 0.0, "pitch": 0.0, "roll": 0.0, "input": 0.0, "gain": 0.0, "enabled": 1.0}
RATE = 48000
# Well above 1 kHz, where the head shadows one ear by far more than the 6 dB checked.
TONE_HZ = 3000
PERIOD = 512
SETTLE_SECONDS = 0.3
RECORD_SECONDS = 0.3


def start_server(name):
    """Plays a tone from straight ahead (ambiX W and X) and records both ears."""
    tone = [0.25 * math.sin(2 * math.pi * TONE_HZ * i / RATE) for i in range(RATE)]

    def signal(channel, position, frames):
        if channel not in (0, 3):
            return [0.0] * frames
        return [tone[(position + i) % RATE] for i in range(frames)]

    return JackServer(name, RATE, PERIOD, 4, 2, signal)


def ear_levels(server, instance):
    """The two ears' RMS levels."""
    recorded = server.record(instance.name, ["in_%d" % (i + 1) for i in range(4)], ["left", "right"],
                             SETTLE_SECONDS, RECORD_SECONDS)
    return [math.sqrt(sum(x * x for x in channel) / len(channel)) for channel in recorded]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    if shutil.which("jalv") is None or shutil.which("jackd") is None:
        print("jalv or jackd is not installed")
        return 77

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    server_name = "corvane-monitor-jalv-%d" % os.getpid()
    # A configuration folder of our own: no settings file, so the head tracker listens where a
    # user's would and nothing of the user's applies.
    environment = dict(os.environ, JACK_DEFAULT_SERVER=server_name, JACK_NO_AUDIO_RESERVATION="1",
                       LV2_PATH=os.path.dirname(os.path.realpath(args.bundle)),
                       XDG_CONFIG_HOME=os.path.join(args.work, "config"))

    server = start_server(server_name)
    failures = []
    try:
        instance = Jalv(server, environment, URI, "monitor", "right", DEFAULTS)
        try:
            shown = instance.controls()
            if shown != DEFAULTS:
                raise Failure("jalv shows %s, the defaults are %s" % (shown, DEFAULTS))
            print("ok: jalv lists the controls at their defaults")

            # (what, settings, which ear louder: 0 left, 1 right, None both alike)
            cases = [
                ("head turned to the left", {"yaw": 90}, 1),
                ("head turned to the right", {"yaw": -90}, 0),
                ("bypassed", {"enabled": 0}, None),
            ]
            for what, settings, louder in cases:
                for symbol, value in settings.items():
                    instance.set(symbol, value)
                left, right = ear_levels(server, instance)
                balance = 20 * math.log10(left / right)
                if louder is None and abs(balance) > 0.5 or louder == 0 and balance < 6 or louder == 1 and balance > -6:
                    failures.append("%s: left %.4f, right %.4f (%.1f dB)" % (what, left, right, balance))
                else:
                    print("ok: %s: left over right %.1f dB" % (what, balance))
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
