#!/usr/bin/env python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""Loads, processes and unloads every Linux plug-in format several times, with no display at all
and on an X server without a window manager, through a plain host program that installs no X
error handler (as render servers and small hosts do). One stray X request from the plug-in's
scene window would kill the host there.

Usage: load_cycles_test.py HOST --vst2 SO --vst3 SO --lv2 SO
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

CYCLES = "3"


def run_host(host, fmt, library, env):
    result = subprocess.run([host, fmt, library, CYCLES], env=env, capture_output=True, text=True, timeout=120)
    output = result.stdout + result.stderr
    if result.returncode != 0 or "X Error" in output:
        sys.exit(f"{fmt}: the host did not survive (exit {result.returncode}):\n{output}")
    print(f"  {fmt}: {CYCLES} cycles")


class BareXServer:
    """Xvfb on a free display number, with no window manager."""

    def __enter__(self):
        if shutil.which("Xvfb") is None:
            sys.exit("Xvfb is missing: apt-get install xvfb")
        # Not :0, the first free display, which the framework opens for a missing DISPLAY: the
        # tests that run beside this one without a display would find this server there.
        number = next(n for n in range(140, 190)
                      if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"))
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            sys.exit("Xvfb did not start")
        self.display = ":" + number
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("--vst2", required=True)
    parser.add_argument("--vst3", required=True)
    parser.add_argument("--lv2", required=True)
    args = parser.parse_args()

    plugins = [("vst2", args.vst2), ("vst3", args.vst3), ("lv2", args.lv2)]
    home = tempfile.mkdtemp(prefix="corvane-load-cycles-")
    base = dict(os.environ, HOME=home)
    base.pop("DISPLAY", None)

    try:
        print("without a display:")
        for fmt, library in plugins:
            run_host(args.host, fmt, library, base)

        with BareXServer() as server:
            print(f"on a bare X server ({server.display}, no window manager):")
            for fmt, library in plugins:
                run_host(args.host, fmt, library, dict(base, DISPLAY=server.display))
    finally:
        shutil.rmtree(home, ignore_errors=True)

    print("every format loaded, processed and unloaded cleanly")


if __name__ == "__main__":
    main()
