#!/usr/bin/env python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Hosts Corvane Monitor's LV2 in jalv (console mode, on a private JACK server with the dummy
driver): jalv lists the six controls at their defaults, and a 3 kHz tone from straight ahead
(W and X) is heard where the controls jalv sets say: at the right ear with the head turned to
the left (yaw 90), at the left with it turned to the right, in the middle when bypassed.

Then the HRTF file as lilv hosts keep it: a state saved through lilv after a patch:Set of the
hrtf property to a set with its ears swapped (made from Debian's KEMAR file), loaded by jalv,
turns the head-left tone to the left ear; and it plays the same once the file is gone.

Usage: jalv_monitor_test.py --bundle LV2_BUNDLE --work FOLDER [--writer LILV_STATE_WRITER]
"""

import argparse
import math
import os
import shutil
import sys

import subprocess

import swapped_sofa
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


def balance(levels):
    return 20 * math.log10(levels[0] / levels[1])


def make_swapped_set(path):
    """KEMAR with its ears swapped; False without the means to write one."""
    try:
        import h5py  # noqa: F401 (swapped_sofa needs it)
    except ImportError:
        return False
    if not os.path.exists(swapped_sofa.KEMAR):
        return False
    swapped_sofa.write_swapped(path)
    return True


def check_saved_hrtf(args, server, environment, failures):
    """A state lilv saved with the swapped set, in jalv: heard, and heard the same without the file."""
    hrtf = os.path.join(args.work, "swapped.sofa")
    if not make_swapped_set(hrtf):
        print("skipped: the saved HRTF (no python3-h5py or no KEMAR file to make a set from)")
        return
    state = os.path.join(args.work, "hrtf-state")
    written = subprocess.run([args.writer, URI, state, "yaw=90", "--path-property", URI + "#hrtf=" + hrtf],
                             env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=180)
    if written.returncode != 0:
        raise Failure("lilv_state_writer: " + written.stdout)
    with open(os.path.join(state, "state.ttl")) as saved:
        text = saved.read()
    if "#hrtf>" not in text or "#hrtfFilters>" not in text:
        raise Failure("the saved state holds no HRTF:\n" + text)

    def saved_levels(name, what):
        instance = Jalv(server, environment, URI, name, "right", DEFAULTS, ["-l", state])
        try:
            levels = ear_levels(server, instance)
        finally:
            instance.close()
        print("ok: the saved swapped set %s: left over right %.1f dB" % (what, balance(levels)))
        return levels

    heard = [saved_levels("monitor-saved", "with its file")]
    os.rename(hrtf, hrtf + ".away")
    heard.append(saved_levels("monitor-saved-again", "without its file"))

    # The head turned to the left, as saved: the tone ahead is on the right, but the swapped
    # ears hear it on the left.
    if balance(heard[0]) < 6:
        failures.append("the saved swapped set is not heard: left over right %.1f dB" % balance(heard[0]))
    if any(abs(a - b) > 1e-4 * b for a, b in zip(heard[0], heard[1])):
        failures.append("without its file the saved set plays %s, with it %s" % (heard[1], heard[0]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--writer")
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

        if args.writer:
            try:
                check_saved_hrtf(args, server, environment, failures)
            except Failure as failure:
                failures.append(str(failure))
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
