# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the jalv host tests share: a private JACK server with the dummy driver and a client of
ours that plays into a plug-in and records it, and jalv in console mode driven through its
standard input."""

import subprocess
import threading
import time


class Failure(Exception):
    pass


class JackServer:
    """A dummy JACK server and our client on it. signal(channel, position, frames) gives what
    each of our outputs plays; record() connects them to a jalv instance and records it."""

    def __init__(self, name, rate, period, plays, records, signal):
        self.period = period
        self.process = subprocess.Popen(["jackd", "-n", name, "-d", "dummy", "-r", str(rate), "-p", str(period)],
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
        self.signal = signal
        self.position = 0
        self.outputs = [self.client.outports.register("play_%d" % i) for i in range(plays)]
        self.inputs = [self.client.inports.register("record_%d" % i) for i in range(records)]
        self.recording = None
        self.lock = threading.Lock()
        self.client.set_process_callback(self.process_block)
        self.client.activate()

    def process_block(self, frames):
        for channel, port in enumerate(self.outputs):
            buffer = memoryview(port.get_buffer()).cast("f")
            for i, sample in enumerate(self.signal(channel, self.position, frames)):
                buffer[i] = sample
        self.position += frames
        with self.lock:
            if self.recording is not None:
                for channel, port in enumerate(self.inputs):
                    self.recording[channel].extend(memoryview(port.get_buffer()).cast("f").tolist())

    def record(self, client_name, input_ports, output_ports, settle_seconds, record_seconds):
        """Plays into the client's input_ports and records its output_ports (port names without
        the client's) for record_seconds, after settle_seconds; one list of samples each."""
        for port, name in zip(self.outputs, input_ports):
            self.client.connect(port, "%s:%s" % (client_name, name))
        for port, name in zip(self.inputs, output_ports):
            self.client.connect("%s:%s" % (client_name, name), port)
        time.sleep(settle_seconds)
        with self.lock:
            self.recording = [[] for _ in self.inputs]
        time.sleep(record_seconds)
        with self.lock:
            recorded, self.recording = self.recording, None
        for port in self.outputs + self.inputs:
            port.disconnect()
        if min(len(channel) for channel in recorded) < self.period:
            raise Failure("nothing recorded from " + client_name)
        return recorded

    def close(self):
        self.client.deactivate()
        self.client.close()
        self.process.terminate()
        self.process.wait(10)


class Jalv:
    """One jalv process in console mode, its standard input our command line. It is ready once
    its port ready_port shows on the server; controls() reads the values of `symbols`."""

    def __init__(self, server, environment, uri, name, ready_port, symbols, arguments=()):
        self.name = name
        self.server = server
        self.symbols = symbols
        # jalv writes to a pipe through a full buffer; line buffering lets us read each answer.
        command = ["stdbuf", "-oL", "jalv", "-x", "-n", name] + list(arguments) + [uri]
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, env=environment, bufsize=1)
        self.lines = []
        threading.Thread(target=self.read, daemon=True).start()
        deadline = time.time() + 20
        while not server.client.get_ports(name + ":" + ready_port):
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
                if len(parts) == 2 and parts[0].strip() in self.symbols:
                    values[parts[0].strip()] = float(parts[1])
            if len(values) == len(self.symbols):
                return values
            time.sleep(0.05)
        raise Failure("jalv printed no controls:\n" + "".join(self.lines))

    def set(self, symbol, value):
        self.command("set %s %.9g" % (symbol, value))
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
