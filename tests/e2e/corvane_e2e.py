#!/usr/bin/env python3
"""End-to-end cases: the real corvane binary, its console lines and its window under Xvfb.

Usage: corvane_e2e.py CORVANE CASE
"""
import os
import resource
import shutil
import signal
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree from the imports below
from harness import (LINES, Corvane, Failure, Xvfb, background_only, check,  # noqa: E402
                     codes_of, decodes_fully, full_pipe, main, screen)

NO_FONT = LINES[:2] + ["Font file not found."] + LINES[4:]
NO_ROMS = screen.LINES_WITHOUT_ROMS


def shows_random_screen(corvane, scratch):
    """The window shows all 1,000 cells as glyphs of the fixture font, and the codes vary."""
    window = corvane.window()
    picture = corvane.wait_picture(
        corvane.window_shot(window, os.path.join(scratch, "shot.png")), decodes_fully)
    check(picture[:2] == (960, 600), f"window of {picture[0]}x{picture[1]}, expected 960x600")
    codes = codes_of(picture)
    check(len(set(codes)) > 100, f"only {len(set(codes))} different codes on the screen")
    return window


def roms_present(binary, scratch):
    sd = os.path.join(scratch, "sd")
    screen.write_sd_dir(sd)
    with Xvfb() as x, Corvane(binary, [sd], x.display) as corvane:
        corvane.check_lines(LINES)
        shows_random_screen(corvane, scratch)
        corvane.process.send_signal(signal.SIGINT)  # Ctrl-C
        check(corvane.wait_exit() == 0, "Ctrl-C did not end corvane with status 0")
        check(corvane.seen == [(t + "\n").encode() for t in LINES], f"extra lines: {corvane.seen}")


def no_roms(binary, scratch):
    sd = os.path.join(scratch, "sd")
    screen.write_sd_dir(sd, font=False, monitor=False)
    with Xvfb() as x, Corvane(binary, [sd], x.display) as corvane:
        corvane.check_lines(NO_ROMS)
        window = corvane.window()
        corvane.wait_picture(corvane.window_shot(window, os.path.join(scratch, "shot.png")),
                             background_only)
        corvane.close_window(window)
        check(corvane.wait_exit() == 0, "closing the window did not end corvane with status 0")


def drive_appears_later(binary, scratch):
    sd = os.path.join(scratch, "sd")
    with Xvfb() as x, Corvane(binary, [sd], x.display) as corvane:
        corvane.check_lines(LINES[:1])
        check(corvane.no_more_lines(1.0), f"a line while the drive is absent: {corvane.seen}")
        staging = os.path.join(scratch, "staging")
        screen.write_sd_dir(staging)
        os.rename(staging, sd)  # the drive appears with its files in place
        corvane.check_lines(LINES)
        shows_random_screen(corvane, scratch)
        corvane.process.send_signal(signal.SIGTERM)
        check(corvane.wait_exit() == 0, "SIGTERM did not end corvane with status 0")
    waiting = f"corvane: waiting for the SD card directory {sd} to appear".encode()
    check(corvane.stderr.splitlines().count(waiting) == 1,
          f"stderr does not name the awaited directory once: {corvane.stderr!r}")


def fifo_rom(binary, scratch):
    sd = os.path.join(scratch, "sd")
    screen.write_sd_dir(sd, font=False)
    os.mkfifo(os.path.join(sd, "cg_rom"))
    with Xvfb() as x, Corvane(binary, [sd], x.display) as corvane:
        corvane.check_lines(NO_FONT)
        window = corvane.window()
        corvane.wait_picture(corvane.window_shot(window, os.path.join(scratch, "shot.png")),
                             background_only)


def open_failure(binary, scratch):
    """A ROM file that exists but cannot be opened stops start-up with one line naming it."""
    def few_descriptors(pid):  # set while corvane waits for the drive: the loader still works
        resource.prlimit(pid, resource.RLIMIT_NOFILE,
                         (3, resource.prlimit(pid, resource.RLIMIT_NOFILE)[1]))
    cases = [("emfile", "Too many open files", few_descriptors)]
    # Root opens a file whatever its mode, so there the descriptor limit is the one failure
    # (the unit tests cover the other reasons).
    if os.geteuid() != 0:
        denied = os.path.join(scratch, "denied")
        screen.write_sd_dir(denied)
        os.chmod(os.path.join(denied, "cg_rom"), 0)
        cases.append(("denied", "Permission denied", None))
    for name, reason, restrict in cases:
        staging, sd = os.path.join(scratch, name), os.path.join(scratch, "sd-" + name)
        if not os.path.exists(staging):
            screen.write_sd_dir(staging)
        with Corvane(binary, ["--headless", sd]) as corvane:
            corvane.check_lines(LINES[:1])
            if restrict:
                restrict(corvane.process.pid)
            os.rename(staging, sd)
            status = corvane.wait_exit()
            lines = []
            while (line := corvane.lines.get(timeout=5)) is not None:
                lines.append(line.decode("ascii", "replace"))
            want = [t + "\n" for t in LINES[:3]]
            check(status != 0, f"start-up stopped with status 0 ({reason})")
            check(len(lines) == 3 and lines[:2] == want[1:],
                  f"lines {corvane.seen[:1] + lines}, expected {want} and one on the failure")
            check("C:\\cg_rom" in lines[2] and reason in lines[2],
                  f"failure line {lines[2]!r} does not name C:\\cg_rom and {reason!r}")


def headless_screenshot(binary, scratch):
    sd = os.path.join(scratch, "sd")
    screen.write_sd_dir(sd)
    shot = os.path.join(scratch, "screen.png")
    with Corvane(binary, ["--headless", "--screenshot", shot, sd]) as corvane:
        corvane.check_lines(LINES)
        picture = corvane.wait_picture(corvane.headless_shot(shot), decodes_fully)
        check(picture[:2] == (320, 200), f"screenshot of {picture[0]}x{picture[1]}")
        os.remove(shot)
        corvane.process.send_signal(signal.SIGTERM)
        check(corvane.wait_exit() == 0, "SIGTERM did not end corvane with status 0")
        check(decodes_fully(*screen.read_picture(shot)) is True, "no screenshot at power-off")


def usage(binary, scratch):
    """Usage errors end corvane at once with status 2, the complaint and then the usage."""
    sd = os.path.join(scratch, "sd")
    cases = [  # arguments, status, first line on stderr
        (["--scale"], 2, "corvane: --scale needs a value"),
        ([sd, "--screenshot"], 2, "corvane: --screenshot needs a value"),
        (["--scale", "0", sd], 2, "corvane: bad scale '0'"),
        (["--scale", sd], 2, f"corvane: bad scale '{sd}'"),
        ([sd, sd], 2, f"corvane: unexpected argument '{sd}'"),
        (["--help"], 0, None),
    ]
    for args, status, first in cases:
        done = subprocess.run([binary] + args, capture_output=True, timeout=30)
        lines = done.stderr.decode().splitlines()
        check(done.returncode == status, f"{args}: status {done.returncode}, expected {status}")
        if first is None:
            check(not lines and done.stdout.startswith(b"usage: corvane "),
                  f"{args}: stdout {done.stdout!r}, stderr {done.stderr!r}")
        else:
            check(lines[:1] == [first] and lines[1:2] and lines[1].startswith("usage: corvane "),
                  f"{args}: stderr {done.stderr!r}, expected {first!r} and the usage")


# The SD card images sd_image runs on: mkfs.fat's options and the size in KiB. The second has
# logical sectors of 4,096 bytes (mtools writes FAT32 only with 65,525 clusters or more; the
# image is sparse).
SD_IMAGES = [
    ([], 4096),
    (["-S", "4096", "-F", "32"], 294912),
]


def sd_image(binary, scratch):
    """An SD card image in place of the directory, read through the FAT reader; and without a
    display, corvane runs as with --headless. Once for each card of SD_IMAGES."""
    sd = os.path.join(scratch, "sd")
    screen.write_sd_dir(sd)
    mkfs = shutil.which("mkfs.fat", path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
    check(mkfs is not None, "mkfs.fat (dosfstools) is not installed")
    for options, kib in SD_IMAGES:
        image = os.path.join(scratch, "sdcard.img")
        if os.path.exists(image):
            os.remove(image)
        subprocess.run([mkfs, *options, "-C", image, str(kib)], check=True, capture_output=True)
        subprocess.run(["mcopy", "-i", image, os.path.join(sd, "cg_rom"),
                        os.path.join(sd, "mon_rom"), "::/"],
                       check=True, capture_output=True, env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
        shot = os.path.join(scratch, "screen.png")
        try:
            with Corvane(binary, ["--screenshot", shot, image]) as corvane:
                corvane.check_lines(LINES)
                corvane.wait_picture(corvane.headless_shot(shot), decodes_fully)
                corvane.process.send_signal(signal.SIGINT)
                check(corvane.wait_exit() == 0, "SIGINT did not end corvane with status 0")
                check(b"running without a window" in corvane.stderr,
                      f"no word on the missing window: {corvane.stderr!r}")
                check(not any(b"error" in line.lower() for line in corvane.stderr.splitlines()),
                      f"running without a window is no error: {corvane.stderr!r}")
        except Failure as failure:
            raise Failure(f"card made by {' '.join(['mkfs.fat', *options])}: {failure}") from None
        os.remove(shot)


def blocked_stdout(binary, scratch):
    """Power-off ends corvane at once, with status 0 and the screenshot written, even while its
    console line (or, before start-up, its word on the missing window) is stuck in a pipe that
    nobody reads; SIGHUP powers off like SIGTERM."""
    sd = os.path.join(scratch, "sd")  # absent: start-up writes its first line and waits
    shot = os.path.join(scratch, "screen.png")
    read_end, write_end = full_pipe()
    # name, --headless, a display, stderr into the pipe too, the power-off
    cases = [
        ("headless SIGTERM", True, True, False, lambda c: c.process.send_signal(signal.SIGTERM)),
        ("headless SIGHUP", True, True, False, lambda c: c.process.send_signal(signal.SIGHUP)),
        ("window SIGINT", False, True, False, lambda c: c.process.send_signal(signal.SIGINT)),
        ("window closed", False, True, False, lambda c: c.close_window(c.window())),
        ("no display, SIGTERM", False, False, True,
         lambda c: c.process.send_signal(signal.SIGTERM)),
    ]
    try:
        with Xvfb() as x:
            for name, headless, display, blocked_stderr, act in cases:
                args = (["--headless"] if headless else []) + ["--screenshot", shot, sd]
                with Corvane(binary, args, x.display if display else None, stdout=write_end,
                             stderr=write_end if blocked_stderr else None) as corvane:
                    if not headless and display:
                        corvane.window()
                    corvane.wait_blocked_write()
                    took, status = corvane.time_to_exit(lambda: act(corvane))
                    check(took is not None, f"{name}: corvane still runs with its stdout blocked")
                    check(status == 0, f"{name}: status {status}, expected 0")
                    check(screen.read_picture(shot)[:2] == (640, 480),
                          f"{name}: no boot-mode screenshot at power-off")
                    os.remove(shot)
    finally:
        os.close(read_end)
        os.close(write_end)


if __name__ == "__main__":
    main({
        "roms-present": roms_present,
        "no-roms": no_roms,
        "drive-appears-later": drive_appears_later,
        "fifo-rom": fifo_rom,
        "open-failure": open_failure,
        "headless-screenshot": headless_screenshot,
        "usage": usage,
        "sd-image": sd_image,
        "blocked-stdout": blocked_stdout,
    })
