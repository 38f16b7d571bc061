#!/usr/bin/env python3
"""Measures how long the real corvane takes to end after a power-off request while its standard
output is blocked (a pipe that is full and that nobody reads).

Usage: measure_power_off.py CORVANE [--runs N] [--limit SECONDS]

For each way to power off (SIGTERM, SIGINT and SIGHUP headless; SIGTERM and closing the window
under its own Xvfb), N runs (default 5): corvane starts on an absent SD card directory, with a
screenshot to write at power-off, so its first console line blocks in the full pipe; once a thread sleeps in that write, the request is
made and the time until the process has ended is taken (through a pidfd, no polling). A run
that has not ended after --limit seconds (default 5) counts as a hang and is killed.
"""
import argparse
import os
import signal
import statistics
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree from the import below
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from harness import Corvane, Xvfb, full_pipe  # noqa: E402


def send(number):
    return lambda corvane, window: corvane.process.send_signal(number)


def close(corvane, window):
    corvane.close_window(window)


WAYS = [
    ("headless SIGTERM", True, send(signal.SIGTERM)),
    ("headless SIGINT", True, send(signal.SIGINT)),
    ("headless SIGHUP", True, send(signal.SIGHUP)),
    ("window SIGTERM", False, send(signal.SIGTERM)),
    ("window closed", False, close),
]


def measure(binary, runs, limit, scratch):
    sd = os.path.join(scratch, "sd")
    read_end, write_end = full_pipe()
    try:
        with Xvfb() as x:
            for name, headless, act in WAYS:
                times, hangs, statuses = [], 0, set()
                for _ in range(runs):
                    args = (["--headless"] if headless else []) + [
                        "--screenshot", os.path.join(scratch, "shot.png"), sd]
                    with Corvane(binary, args, x.display, stdout=write_end) as corvane:
                        window = None if headless else corvane.window()
                        corvane.wait_blocked_write()
                        took, status = corvane.time_to_exit(lambda: act(corvane, window), limit)
                        if took is None:
                            hangs += 1
                        else:
                            times.append(took * 1e3)
                            statuses.add(status)
                line = f"{name:17s}"
                if times:
                    line += (f" median {statistics.median(times):7.1f} ms, max {max(times):7.1f} ms"
                             f" over {len(times)} run(s), status {sorted(statuses)}")
                if hangs:
                    line += f" {hangs} run(s) still running after {limit:g} s"
                print(line, flush=True)
    finally:
        os.close(read_end)
        os.close(write_end)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("corvane")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--limit", type=float, default=5.0)
    options = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="corvane-measure-") as scratch:
        measure(os.path.abspath(options.corvane), options.runs, options.limit, scratch)


if __name__ == "__main__":
    main()
