#!/usr/bin/env python3
"""The top Makefile: its recursion prints no "Entering directory" lines, and each configure it
does leaves CMake nothing to warn about, on a folder's first run and on any later one.

The commands are the Makefile's own, taken from `make -n`; only the configures are run.

Usage: make_test.py SOURCE_DIR SCRATCH_DIR
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys

# Every target that configures a build folder.
CONFIGURING = ["release", "asan", "tsan", "fuzz", "rpi", "bench", "run"]
# What a make above this one passes down would hide what this one prints.
MAKE_VARIABLES = ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "GNUMAKEFLAGS", "MAKEOVERRIDES")


def dry_run(source, build, target):
    env = {k: v for k, v in os.environ.items() if k not in MAKE_VARIABLES}
    done = subprocess.run(["make", "-n", f"BUILD={build}", target], cwd=source, env=env,
                          capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"make -n {target}: status {done.returncode}: {done.stderr}")
    return done.stdout + done.stderr


def configure_twice(source, build, target):
    """The failures of target's configure, run as the Makefile runs it, twice."""
    failures = []
    for run in ("first", "again"):
        lines = [line for line in dry_run(source, build, target).splitlines()
                 if line.startswith("cmake -S . -B ")]
        if len(lines) != 1:
            return failures + [f"{target}: configure commands {lines}, expected one"]
        done = subprocess.run(lines[0], shell=True, cwd=source, capture_output=True, text=True,
                              timeout=300)
        output = done.stdout + done.stderr
        if done.returncode != 0:
            failures.append(f"{target} ({run}): configure failed: {output[-2000:]}")
        elif "CMake Warning" in output:
            start = output.index("CMake Warning")
            failures.append(f"{target} ({run}): {lines[0]}\n{output[start:start + 400]}")
    return failures


def main():
    source, scratch = sys.argv[1], os.path.abspath(sys.argv[2])
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    failures = [f"make -n test: {line}" for line in dry_run(source, scratch, "test").splitlines()
                if "Entering directory" in line or "Leaving directory" in line]
    with concurrent.futures.ThreadPoolExecutor() as pool:
        for found in pool.map(lambda target: configure_twice(source, scratch, target),
                              CONFIGURING):
            failures += found
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    shutil.rmtree(scratch)
    print("PASS")


if __name__ == "__main__":
    main()
