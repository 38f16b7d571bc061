#!/usr/bin/env python3
"""`make qemu`'s launcher: QEMU's GTK window where there is a display; where there is none, no
window (GTK would stop QEMU before it starts) and a line that says so first. The UART is on the
terminal either way.

Usage: run_qemu_test.py RUN_QEMU_PY
"""
import os
import shlex
import subprocess
import sys

WINDOW = "gtk,zoom-to-fit=on"


def launch(launcher, env):
    """The launcher's dry run under env: (lines before the command, the command)."""
    clean = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    done = subprocess.run([sys.executable, launcher, "k.img", "sd.img", "--dry-run"],
                          env=dict(clean, **env), capture_output=True, text=True, timeout=30)
    if done.returncode != 0 or done.stderr:
        sys.exit(f"FAIL: {env}: status {done.returncode}, stderr {done.stderr!r}")
    lines = done.stdout.splitlines()
    return lines[:-1], shlex.split(lines[-1]) if lines else []


def option(command, name):
    return command[command.index(name) + 1] if name in command else None


def main():
    launcher = sys.argv[1]
    cases = [  # environment, QEMU's display, a line on the missing display
        ({}, "none", True),
        ({"DISPLAY": ""}, "none", True),
        ({"DISPLAY": ":0"}, WINDOW, False),
        ({"WAYLAND_DISPLAY": "wayland-0"}, WINDOW, False),
    ]
    failures = []
    for env, display, told in cases:
        before, command = launch(launcher, env)
        if option(command, "-display") != display or option(command, "-serial") != "stdio":
            failures.append(f"{env}: command {command}, expected -display {display} "
                            "and -serial stdio")
        said = len(before) == 1 and before[0].startswith("No display: QEMU runs without a window")
        if said != told or len(before) > 1:
            failures.append(f"{env}: printed {before} before the command")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("PASS")


if __name__ == "__main__":
    main()
