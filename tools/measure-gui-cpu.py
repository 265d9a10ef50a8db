#!/usr/bin/python3
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
"""How much of a core the GUI takes, measured in a private X server (Xvfb with openbox).

    tools/measure-gui-cpu.py [--build build] [--seconds 20] [--counts 1,64,128] [--only standalone|host]

It measures
  - the Standalone (target Corvane_Standalone) with its editor open and idle, without any sound
    device;
  - beside it, the floor under it: an empty window of the editor's size (bench/BareWindow.cpp,
    target bare_window), alone and with two 50 ms timers that do nothing (as the editor's and its
    options panel's do when nothing changes);
  - a host process (bench/SceneLoadHost.cpp, target scene_load_host) with N instances of the VST 2
    plug-in, the scene window shown, every source moved every 20 ms from a host thread
    ("moving") or left alone ("still"), or with the scene window hidden, as it is unless the
    user opens it ("hidden");
  - the same host with N instances that it never prepares ("unprepared"): no window and no timer
    of the plug-in's runs, so what remains is the framework's own threads doing nothing (its
    plug-in message thread on Linux polls its queue every millisecond).

For each run it prints the CPU time every thread of the process used over the interval, as a
share of one core, with the thread's name, and the sum over the plug-in's threads (all but the
host's own two, whose ids the host prints). The framework's plug-in message thread takes the
name of the host thread that loaded the library ("scene_load_host"). The X server's own share
over the same interval is printed beside it: putting the windows' pixels on the screen is work
the X server does for us.

CPU time comes from /proc/<pid>/task/<tid>/schedstat (nanoseconds), falling back to utime and
stime in /proc/<pid>/task/<tid>/stat. Each figure is CPU time, not wall time, so other load on
the machine moves it little; intervals of 20 s or more keep the rounding well below 0.1 %.

Build first:
    cmake --build build --target Corvane_Standalone Corvane_VST scene_load_host bare_window
Needs: Xvfb, openbox, xdotool.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def thread_times(pid):
    """{tid: (name, cpu nanoseconds)} for every thread of a process."""
    times = {}
    task_dir = f"/proc/{pid}/task"
    try:
        tids = os.listdir(task_dir)
    except OSError:
        return times
    for tid in tids:
        try:
            with open(f"{task_dir}/{tid}/comm") as f:
                name = f.read().strip()
            try:
                with open(f"{task_dir}/{tid}/schedstat") as f:
                    nanoseconds = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                with open(f"{task_dir}/{tid}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                nanoseconds = (int(fields[11]) + int(fields[12])) * 1_000_000_000 // CLOCK_TICKS
            times[int(tid)] = (name, nanoseconds)
        except OSError:
            continue
    return times


def measure(pids, seconds):
    """{pid: [(name, tid, share of a core in %)]} over an interval of the given length."""
    before = {pid: thread_times(pid) for pid in pids}
    start = time.monotonic()
    time.sleep(seconds)
    after = {pid: thread_times(pid) for pid in pids}
    elapsed = time.monotonic() - start
    result = {}
    for pid in pids:
        rows = []
        for tid, (name, nanoseconds) in after[pid].items():
            previous = before[pid].get(tid, (name, 0))[1]
            rows.append((name, tid, 100.0 * (nanoseconds - previous) / (elapsed * 1e9)))
        result[pid] = sorted(rows, key=lambda row: -row[2])
    return result


class VirtualDisplay:
    """Xvfb with openbox on a free display number; stopped by process id on exit."""

    def __enter__(self):
        for tool in ("Xvfb", "openbox", "xdotool"):
            if shutil.which(tool) is None:
                sys.exit(f"{tool} is not installed")
        for number in range(150, 200):
            if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
                break
        self.env = dict(os.environ, DISPLAY=f":{number}")
        self.processes = []
        self.xvfb = self.spawn(["Xvfb", f":{number}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"])
        for _ in range(100):
            if subprocess.run(["xdotool", "getmouselocation"], env=self.env, capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        else:
            sys.exit("the X server did not start")
        self.spawn(["openbox"])
        time.sleep(1.0)
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            stop(process)
        return False

    def spawn(self, command, **kwargs):
        env = dict(self.env, **kwargs.pop("extra_env", {}))
        process = subprocess.Popen(command, env=env, stdout=kwargs.pop("stdout", subprocess.DEVNULL),
                                   stderr=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def wait_for_window(self, title, timeout=30):
        result = subprocess.run(["timeout", str(timeout), "xdotool", "search", "--sync", "--onlyvisible", "--name", title],
                                env=self.env, capture_output=True, text=True)
        return result.returncode == 0


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def report(title, rows, xvfb_rows, is_plugin_thread=lambda tid: True):
    plugin_share = sum(share for _, tid, share in rows if is_plugin_thread(tid))
    xvfb_share = sum(share for _, _, share in xvfb_rows)
    print(f"\n== {title}")
    for name, tid, share in rows:
        if share >= 0.005:
            marker = "" if is_plugin_thread(tid) else "  (host)"
            print(f"   {share:7.3f} %  {name} [{tid}]{marker}")
    print(f"   plug-in threads: {plugin_share:.3f} % of a core;  X server: {xvfb_share:.3f} %")
    return plugin_share, xvfb_share


def run_standalone(display, build, warmup, seconds):
    program = os.path.join(build, "plugin", "Corvane_artefacts", "Release", "Standalone", "Corvane")
    if not os.path.exists(program):
        sys.exit(f"{program} is missing: build Corvane_Standalone")
    home = tempfile.mkdtemp(prefix="corvane-cpu-")
    process = display.spawn([program], extra_env={"HOME": home})
    try:
        if not display.wait_for_window("Corvane"):
            sys.exit("the Standalone's window did not appear")
        time.sleep(warmup)
        result = measure([process.pid, display.xvfb.pid], seconds)
        return report("Standalone, editor open and idle, no sound device", result[process.pid], result[display.xvfb.pid])
    finally:
        stop(process)
        shutil.rmtree(home, ignore_errors=True)


def run_bare_window(display, build, timers, warmup, seconds):
    program = os.path.join(build, "bench", "bare_window")
    if not os.path.exists(program):
        sys.exit(f"{program} is missing: build bare_window")
    home = tempfile.mkdtemp(prefix="corvane-cpu-")
    process = display.spawn([program, str(timers)], extra_env={"HOME": home})
    try:
        if not display.wait_for_window("Bare window"):
            sys.exit("the bare window did not appear")
        time.sleep(warmup)
        result = measure([process.pid, display.xvfb.pid], seconds)
        return report(f"empty window, {timers} idle 50 ms timer(s)", result[process.pid], result[display.xvfb.pid])
    finally:
        stop(process)
        shutil.rmtree(home, ignore_errors=True)


def run_host(display, build, count, mode, warmup, seconds):
    host = os.path.join(build, "bench", "scene_load_host")
    library = os.path.join(build, "plugin", "Corvane_artefacts", "Release", "VST", "libCorvane.so")
    for path in (host, library):
        if not os.path.exists(path):
            sys.exit(f"{path} is missing: build scene_load_host and Corvane_VST")
    home = tempfile.mkdtemp(prefix="corvane-cpu-")
    process = display.spawn([host, library, str(count), mode], extra_env={"HOME": home},
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        words = process.stdout.readline().split()
        if not words or words[0] != "ready":
            sys.exit("the host did not start")
        host_threads = {int(word) for word in words[1:]}
        if mode in ("moving", "still") and not display.wait_for_window("Nimbo Scene"):
            sys.exit("the scene window did not appear")
        time.sleep(warmup)
        result = measure([process.pid, display.xvfb.pid], seconds)
        what = {"unprepared": "never prepared, no window", "hidden": "scene window hidden"}.get(mode, f"scene window shown, sources {mode}")
        return report(f"host with {count} instance(s), {what}", result[process.pid], result[display.xvfb.pid],
                      lambda tid: tid not in host_threads)
    finally:
        try:
            process.stdin.write("quit\n")
            process.stdin.close()
            process.wait(timeout=20)
        except (OSError, subprocess.TimeoutExpired):
            pass
        stop(process)
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--seconds", type=float, default=20.0, help="length of each measured interval")
    parser.add_argument("--warmup", type=float, default=3.0, help="wait after the window appears")
    parser.add_argument("--counts", default="1,64,128", help="instance counts for the host")
    parser.add_argument("--only", choices=("standalone", "host"))
    args = parser.parse_args()

    summary = []
    with VirtualDisplay() as display:
        if args.only in (None, "standalone"):
            share, xvfb = run_standalone(display, args.build, args.warmup, args.seconds)
            summary.append(("Standalone, editor idle", share, xvfb))
            if os.path.exists(os.path.join(args.build, "bench", "bare_window")):
                for timers in (0, 2):
                    share, xvfb = run_bare_window(display, args.build, timers, args.warmup, args.seconds)
                    summary.append((f"empty window, {timers} idle timer(s)", share, xvfb))
        if args.only in (None, "host"):
            for count in (int(c) for c in args.counts.split(",")):
                for mode in ("moving", "still", "hidden", "unprepared"):
                    share, xvfb = run_host(display, args.build, count, mode, args.warmup, args.seconds)
                    summary.append((f"host, {count} instance(s), {mode}", share, xvfb))

    print(f"\n{'run':<40} {'plug-in %':>10} {'X server %':>11}")
    for title, share, xvfb in summary:
        print(f"{title:<40} {share:10.3f} {xvfb:11.3f}")


if __name__ == "__main__":
    main()
