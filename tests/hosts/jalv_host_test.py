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
import threading
import time

URI = "https://kestrune.example/plugins/corvane"
SYMBOLS = ["azimuth", "elevation", "distance", "width", "gain"]
RATE = 48000
PERIOD = 512
LEVEL = 0.25
# The gains glide to their targets within 100 ms; what follows is steady.
SETTLE_SECONDS = 0.4
RECORD_SECONDS = 0.3
TOLERANCE = 1e-4


class Failure(Exception):
    pass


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


class JackServer:
    def __init__(self, name):
        self.name = name
        self.process = subprocess.Popen(["jackd", "-n", name, "-d", "dummy", "-r", str(RATE), "-p", str(PERIOD)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        import jack
        deadline = time.time() + 10
        while True:
            try:
                self.client = jack.Client("corvane-test", servername=name, no_start_server=True)
                break
            except jack.JackError:
                if time.time() > deadline or self.process.poll() is not None:
                    raise Failure("the JACK server did not start")
                time.sleep(0.1)
        self.outputs = [self.client.outports.register("play_%d" % i) for i in range(2)]
        self.inputs = [self.client.inports.register("record_%d" % i) for i in range(4)]
        self.recording = None
        self.lock = threading.Lock()
        self.client.set_process_callback(self.process_block)
        self.client.activate()

    def process_block(self, frames):
        for port in self.outputs:
            buffer = memoryview(port.get_buffer()).cast("f")
            for i in range(frames):
                buffer[i] = LEVEL
        with self.lock:
            if self.recording is not None:
                for channel, port in enumerate(self.inputs):
                    self.recording[channel].extend(memoryview(port.get_buffer()).cast("f").tolist())

    def record(self, client_name):
        for i, port in enumerate(self.outputs):
            self.client.connect(port, "%s:audio_in_%d" % (client_name, i + 1))
        for i, port in enumerate(self.inputs):
            self.client.connect("%s:audio_out_%d" % (client_name, i + 1), port)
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
        # Each output is constant once the gains have settled: its mean is the channel's gain.
        return [sum(channel) / len(channel) / LEVEL for channel in recorded]

    def close(self):
        self.client.deactivate()
        self.client.close()
        self.process.terminate()
        self.process.wait(10)


class Jalv:
    """One jalv process in console mode, its standard input our command line."""
    count = 0

    def __init__(self, server, environment, state=None, controls=None):
        Jalv.count += 1
        self.name = "corvane%d" % Jalv.count
        # jalv writes to a pipe through a full buffer; line buffering lets us read each answer.
        command = ["stdbuf", "-oL", "jalv", "-x", "-n", self.name]
        if state:
            command += ["-l", state]
        for symbol, value in (controls or {}).items():
            command += ["-c", "%s=%.9g" % (symbol, value)]
        self.server = server
        self.process = subprocess.Popen(command + [URI], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, env=environment, bufsize=1)
        self.lines = []
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        deadline = time.time() + 20
        while not server.client.get_ports(self.name + ":audio_out_4"):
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
        """What jalv shows: its input control ports' values."""
        start = len(self.lines)
        self.command("controls")
        deadline = time.time() + 10
        while time.time() < deadline:
            values = {}
            for line in self.lines[start:]:
                parts = line.replace(">", " ").split("=")
                if len(parts) == 2 and parts[0].strip() in SYMBOLS:
                    values[parts[0].strip()] = float(parts[1])
            if len(values) == len(SYMBOLS):
                return values
            time.sleep(0.05)
        raise Failure("jalv printed no controls:\n" + "".join(self.lines))

    def set(self, symbol, value):
        self.command("set %s %.9g" % (symbol, value))
        time.sleep(0.1)

    def render(self):
        return self.server.record(self.name)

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

    server = JackServer(server_name)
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
