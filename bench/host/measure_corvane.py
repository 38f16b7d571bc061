#!/usr/bin/env python3
"""Measures the real corvane on this desktop: its CPU use once idle and the screen thread's
frame period.

Usage: measure_corvane.py CORVANE [--seconds N] [--headless]

With fixture ROMs in a scratch SD directory (and its own Xvfb unless --headless), it waits for
start-up to end, then over N seconds (default 10):
- idle CPU: the time all of corvane's threads spent on a processor (/proc/PID/task/*/schedstat),
  in percent of one core;
- frame period, untraced: N seconds over half the screen thread's voluntary context switches
  (two sleeps a frame);
- frame period, median: from the screen thread's sleep deadlines as strace sees them for a further
  N seconds (each frame sleeps until a deadline 17 ms after its start, then 1 ms more).
"""
import argparse
import contextlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree from the import below
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from harness import LINES, Corvane, Xvfb, screen  # noqa: E402


def tasks(pid):
    return sorted(int(t) for t in os.listdir(f"/proc/{pid}/task"))


def cpu_ns(pid):
    total = 0
    for tid in tasks(pid):
        try:
            total += int(open(f"/proc/{pid}/task/{tid}/schedstat").read().split()[0])
        except OSError:
            pass
    return total


def switches(pid, tid):
    for line in open(f"/proc/{pid}/task/{tid}/status"):
        if line.startswith("voluntary_ctxt_switches:"):
            return int(line.split()[1])
    return 0


def screen_thread(pid):
    """The thread that wakes most often: the one that paces the frames."""
    before = {tid: switches(pid, tid) for tid in tasks(pid)}
    time.sleep(1.0)
    return max(before, key=lambda tid: switches(pid, tid) - before[tid])


def traced_periods(tid, seconds, scratch):
    if shutil.which("strace") is None:
        print("strace is not installed: no median frame period")
        return []
    log = os.path.join(scratch, "strace.txt")
    subprocess.run(["timeout", "-s", "INT", str(seconds), "strace", "-e", "trace=clock_nanosleep",
                    "-p", str(tid), "-o", log], capture_output=True)
    deadlines = []
    for line in open(log):
        if "clock_nanosleep(" in line and "tv_sec=" in line:
            sec = int(line.split("tv_sec=")[1].split(",")[0])
            nsec = int(line.split("tv_nsec=")[1].split("}")[0])
            deadlines.append(sec * 1e3 + nsec / 1e6)  # ms
    # A frame's long sleep is followed about 1 ms later by its short one.
    long_ends = [d for d, following in zip(deadlines, deadlines[1:]) if following - d < 5.0]
    return [b - a for a, b in zip(long_ends, long_ends[1:])]


def measure(binary, seconds, headless, scratch):
    sd = os.path.join(scratch, "sd")
    screen.write_sd_dir(sd)
    args = (["--headless"] if headless else []) + [sd]
    with contextlib.nullcontext() if headless else Xvfb() as x, \
            Corvane(binary, args, x.display if x else None) as corvane:
        corvane.check_lines(LINES)
        pid = corvane.process.pid
        time.sleep(2.0)  # the screen thread runs, the first frames have been shown
        tid = screen_thread(pid)
        cpu0, sw0, t0 = cpu_ns(pid), switches(pid, tid), time.monotonic()
        time.sleep(seconds)
        cpu1, sw1, t1 = cpu_ns(pid), switches(pid, tid), time.monotonic()
        idle = 100.0 * (cpu1 - cpu0) / ((t1 - t0) * 1e9)
        mean = (t1 - t0) * 1e3 / ((sw1 - sw0) / 2)
        periods = traced_periods(tid, seconds, scratch)
    mode = "headless" if headless else "window (Xvfb)"
    print(f"{mode}: idle CPU {idle:.3f}% of a core over {t1 - t0:.1f} s")
    print(f"{mode}: frame period untraced mean {mean:.3f} ms ({(sw1 - sw0) // 2} frames)")
    if periods:
        print(f"{mode}: frame period median {statistics.median(periods):.3f} ms under strace "
              f"({len(periods)} frames, 10th-90th percentile "
              f"{statistics.quantiles(periods, n=10)[0]:.3f}-{statistics.quantiles(periods, n=10)[-1]:.3f} ms)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("corvane")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--headless", action="store_true")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="corvane-measure-") as scratch:
        measure(os.path.abspath(options.corvane), options.seconds, options.headless, scratch)


if __name__ == "__main__":
    main()
