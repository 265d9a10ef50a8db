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
import subprocess
import sys
import threading
import time

URI = "https://kestrune.example/plugins/corvane-monitor"
DEFAULTS = {"yaw": 0.0, "pitch": 0.0, "roll": 0.0, "input": 0.0, "gain": 0.0, "enabled": 1.0}
RATE = 48000
# Well above 1 kHz, where the head shadows one ear by far more than the 6 dB checked.
TONE_HZ = 3000
PERIOD = 512
SETTLE_SECONDS = 0.3
RECORD_SECONDS = 0.3


class Failure(Exception):
    pass


class JackServer:
    """A dummy JACK server and our client on it: plays the tone into W and X, records both ears."""

    def __init__(self, name):
        self.process = subprocess.Popen(["jackd", "-n", name, "-d", "dummy", "-r", str(RATE), "-p", str(PERIOD)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        import jack
        deadline = time.time() + 10
        while True:
            try:
                self.client = jack.Client("monitor-test", servername=name, no_start_server=True)
                break
            except jack.JackError:
                if time.time() > deadline or self.process.poll() is not None:
                    raise Failure("the JACK server did not start")
                time.sleep(0.1)
        self.tone = [0.25 * math.sin(2 * math.pi * TONE_HZ * i / RATE) for i in range(RATE)]
        self.position = 0
        self.outputs = [self.client.outports.register("play_%d" % i) for i in range(4)]
        self.inputs = [self.client.inports.register("record_%d" % i) for i in range(2)]
        self.recording = None
        self.lock = threading.Lock()
        self.client.set_process_callback(self.process_block)
        self.client.activate()

    def process_block(self, frames):
        block = [self.tone[(self.position + i) % len(self.tone)] for i in range(frames)]
        self.position = (self.position + frames) % len(self.tone)
        # ambiX W Y Z X: a plane wave from straight ahead.
        for channel, port in enumerate(self.outputs):
            buffer = memoryview(port.get_buffer()).cast("f")
            for i in range(frames):
                buffer[i] = block[i] if channel in (0, 3) else 0.0
        with self.lock:
            if self.recording is not None:
                for channel, port in enumerate(self.inputs):
                    self.recording[channel].extend(memoryview(port.get_buffer()).cast("f").tolist())

    def record(self, client_name):
        """The two ears' RMS levels."""
        for i, port in enumerate(self.outputs):
            self.client.connect(port, "%s:in_%d" % (client_name, i + 1))
        for name, port in zip(("left", "right"), self.inputs):
            self.client.connect("%s:%s" % (client_name, name), port)
        time.sleep(SETTLE_SECONDS)
        with self.lock:
            self.recording = [[] for _ in self.inputs]
        time.sleep(RECORD_SECONDS)
        with self.lock:
            recorded, self.recording = self.recording, None
        for port in self.outputs + self.inputs:
            port.disconnect()
        if min(len(channel) for channel in recorded) < PERIOD:
            raise Failure("nothing recorded from " + client_name)
        return [math.sqrt(sum(x * x for x in channel) / len(channel)) for channel in recorded]

    def close(self):
        self.client.deactivate()
        self.client.close()
        self.process.terminate()
        self.process.wait(10)


class Jalv:
    """One jalv process in console mode, its standard input our command line."""

    def __init__(self, server, environment, name):
        self.name = name
        self.server = server
        self.process = subprocess.Popen(["stdbuf", "-oL", "jalv", "-x", "-n", name, URI], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=environment,
                                        bufsize=1)
        self.lines = []
        threading.Thread(target=self.read, daemon=True).start()
        deadline = time.time() + 20
        while not server.client.get_ports(name + ":right"):
            if time.time() > deadline or self.process.poll() is not None:
                raise Failure("jalv did not start:\n" + "".join(self.lines))
            time.sleep(0.1)

    def read(self):
        for line in self.process.stdout:
            self.lines.append(line)

    def command(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()

    def controls(self):
        start = len(self.lines)
        self.command("controls")
        deadline = time.time() + 10
        while time.time() < deadline:
            values = {}
            for line in self.lines[start:]:
                parts = line.replace(">", " ").split("=")
                if len(parts) == 2 and parts[0].strip() in DEFAULTS:
                    values[parts[0].strip()] = float(parts[1])
            if len(values) == len(DEFAULTS):
                return values
            time.sleep(0.05)
        raise Failure("jalv printed no controls:\n" + "".join(self.lines))

    def set(self, symbol, value):
        self.command("set %s %g" % (symbol, value))
        time.sleep(0.1)

    def close(self):
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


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

    server = JackServer(server_name)
    failures = []
    try:
        instance = Jalv(server, environment, "monitor")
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
                left, right = server.record(instance.name)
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
