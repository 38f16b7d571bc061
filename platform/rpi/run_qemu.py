#!/usr/bin/env python3
"""Boots the SD card image in QEMU's raspi2b (the Pi 2/3 peripherals) with the UART on this
terminal. With a display the screen opens in a window; without one QEMU runs with none, where
GTK would stop it before it starts.

The window opens at the boot mode's 640x480 and, with zoom-to-fit, keeps that size when the
program switches to 320x200, which then shows twice as large (resizing the window scales it).

Usage: run_qemu.py KERNEL_IMG SDCARD_IMG [--dry-run]
  --dry-run  print the QEMU command instead of running it
"""
import argparse
import os
import shlex
import sys

NO_DISPLAY = ("No display: QEMU runs without a window; the UART is on this terminal. "
              "Ctrl-C ends it.")


def has_display(env):
    return bool(env.get("DISPLAY") or env.get("WAYLAND_DISPLAY"))


def command(kernel, sdcard, windowed):
    return ["qemu-system-arm", "-M", "raspi2b", "-bios", kernel,
            "-drive", f"if=sd,format=raw,file={sdcard}", "-serial", "stdio",
            "-display", "gtk,zoom-to-fit=on" if windowed else "none"]


def main():
    parser = argparse.ArgumentParser(description="Boots the SD card image in QEMU.")
    parser.add_argument("kernel")
    parser.add_argument("sdcard")
    parser.add_argument("--dry-run", action="store_true")
    args = parser.parse_args()
    windowed = has_display(os.environ)
    if not windowed:
        print(NO_DISPLAY)
    run = command(args.kernel, args.sdcard, windowed)
    if args.dry_run:
        print(shlex.join(run))
        return
    sys.stdout.flush()  # the line comes before QEMU's own output
    os.execvp(run[0], run)


if __name__ == "__main__":
    main()
