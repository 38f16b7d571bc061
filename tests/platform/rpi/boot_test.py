#!/usr/bin/env python3
"""Boots kernel7.img in QEMU and checks what the UART and the screen show.

Usage: boot_test.py CASE --kernel KERNEL7.IMG --stub AARCH64_STUB.BIN --nm NM --source DIR
Cases:
  image    kernel7.img is under 128 KiB
  roms     a table of cards, standard and high capacity up to 32 GiB (one in 4 KiB logical
           sectors), each with the fixture ROMs fragmented around deleted files near the end of a
           FAT32 partition a few MiB in: the card's kind and size on the UART, the eight console
           lines, then 320x200 with every one of the 1,000 cells one glyph of the fixture font in
           FG on BG, and the ROMs byte for byte in the kernel's memory
  no-roms  card without ROM files: the two not-found lines, every cell solid BG
  no-card  no card: "Waiting for C:\\ drive..." stays the last line, the boot mode stays
  raspi3b  the same image on the Pi 3's Cortex-A53s (AArch64 QEMU), entered in 32-bit HYP mode
           by a stub that leaves the cores as the Pi firmware does (counter at 19.2 MHz, virtual
           timer interrupt pending, cores 1-3 waiting on their mailboxes), with the fixture ROMs;
           then only core 0 runs the kernel and cores 1-3 still wait
The cases with ROMs also check the UART's bring-up line (memory, framebuffer, clocks).
QEMU loads kernel7.img itself (-bios: the raw file at 0x8000, every core entering there), as
the firmware loads the file from the card, rather than the ELF.
"""
import argparse
import math
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree from the imports below
import aarch64_stub  # noqa: E402

KERNEL_LIMIT = 128 * 1024
KERNEL_PREFIX = b"kernel: "  # the platform's own log lines
BOOT_SIZE = (640, 480)
MODE_CHANGED = b"kernel: display mode 320x200\r\n"
BRING_UP = re.compile(
    rb"kernel: bring-up: ARM memory 0x([0-9A-F]{8}) bytes, framebuffer 0x([0-9A-F]{8}) "
    rb"pitch (\d+) pixel order (\d+), UART clock (\d+) Hz, SD base clock (\d+) Hz "
    rb"divider (\d+) then (\d+), timer (\d+) Hz\r\n")
DEADLINE = 20.0  # seconds for anything to appear; a healthy boot needs well under one
LAST_LINE = b"Monitor ROM loaded successfully!\r\n"

# QEMU presents a card of 2 GiB or less as standard capacity (byte addresses, CSD version 1) and
# a larger one as high capacity (block addresses, CSD version 2); sizes are powers of two, as it
# wants them. Clusters of 512 bytes or 1 KiB spread each ROM over several clusters; one card has
# logical sectors of 4 KiB (mkfs.fat -S 4096), each ROM in one cluster of eight device sectors.
# (name, bytes, partition start in 512-byte sectors, logical sector bytes, sectors per cluster,
#  what the kernel must report)
CARDS = [
    ("64 MiB", 64 << 20, 8192, 512, 1, "standard capacity"),
    ("2 GiB", 2 << 30, 8192, 512, 2, "standard capacity"),
    ("4 GiB", 4 << 30, 8192, 512, 2, "high capacity"),
    ("32 GiB", 32 << 30, 8192, 512, 2, "high capacity"),
    ("4 GiB, 4 KiB sectors", 4 << 30, 8192, 4096, 1, "high capacity"),
]
FILLERS = 16  # one-cluster files, every other one deleted again: the holes the ROMs land in


class Qemu:
    """One QEMU run: UART bytes collected from stdout, the monitor on a unix socket."""

    def __init__(self, command, work):
        self.socket_path = os.path.join(work, "monitor.sock")
        self.monitor_socket = None
        self.uart = bytearray()
        self.lock = threading.Lock()
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            command + ["-display", "none", "-serial", "stdio",
                       "-monitor", f"unix:{self.socket_path},server=on,wait=off"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            chunk = self.process.stdout.read1(4096)
            if not chunk:
                return
            with self.lock:
                self.uart += chunk

    def output(self):
        with self.lock:
            return bytes(self.uart)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def wait_for_uart(self, text, timeout=DEADLINE):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if text in self.output():
                return True
            if self.process.poll() is not None:
                break
            time.sleep(0.01)
        return False

    def expect_uart(self, text, missing):
        """Fails with `missing` and all the UART showed when text does not come."""
        check(self.wait_for_uart(text), f"{missing}; UART:\n{self.output().decode('latin-1')}")

    def monitor(self, command):
        """Runs one monitor command on the run's one monitor connection; returns QEMU's answer
        once its next prompt has come."""
        if self.monitor_socket is None:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.settimeout(DEADLINE)
            end = time.monotonic() + DEADLINE
            while True:
                try:
                    s.connect(self.socket_path)
                    break
                except (FileNotFoundError, ConnectionRefusedError):
                    check(time.monotonic() < end, "no QEMU monitor")
                    time.sleep(0.01)
            self.monitor_socket = s
            self._until_prompt()  # the banner
        self.monitor_socket.sendall(command.encode() + b"\n")
        return self._until_prompt()

    def _until_prompt(self):
        answer = b""
        while not answer.endswith(b"(qemu) "):
            chunk = self.monitor_socket.recv(4096)
            if not chunk:
                self.process.wait(timeout=5)
                raise AssertionError(f"QEMU ended ({self.process.returncode}): "
                                     f"{self.process.stderr.read().decode(errors='replace')}")
            answer += chunk
        return answer

    def screendump(self, path):
        """(width, height, rgb) of the screen. QEMU may finish writing the file after the
        monitor has answered, so wait for a whole picture."""
        if os.path.exists(path):
            os.remove(path)
        answer = self.monitor(f"screendump {path}")
        end = time.monotonic() + DEADLINE
        while True:
            try:
                width, height, rgb = screen.read_picture(path)
                if len(rgb) == width * height * 3:
                    return width, height, rgb
            except (OSError, ValueError, IndexError):
                pass
            check(time.monotonic() < end, f"QEMU wrote no screendump; it said {answer!r}")
            time.sleep(0.005)

    def close(self):
        if self.monitor_socket is not None:
            self.monitor_socket.close()
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.reader.join(timeout=5)


def console_lines(uart):
    """The console's lines on the UART (CRLF-terminated), without the platform's log lines."""
    lines = []
    for line in uart.split(b"\r\n")[:-1]:
        if not line.startswith(KERNEL_PREFIX):
            lines.append(line.decode("latin-1"))
    return lines


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def wait_for_mode_change(qemu):
    """QEMU 7.2 can crash (SIGSEGV in its framebuffer update) when a screendump comes while
    the guest switches the display mode: dump only once the switch is done."""
    check(qemu.wait_for_uart(MODE_CHANGED), "the display mode never changed")
    time.sleep(0.05)


def make_card(work, roms):
    directory = os.path.join(work, "card")
    screen.write_sd_dir(directory, font=roms, monitor=roms)
    image = os.path.join(work, "card.img")
    make_sdcard.make_image(image, [os.path.join(directory, name) for name in os.listdir(directory)])
    return image


def raspi2b(args, card):
    command = ["qemu-system-arm", "-M", "raspi2b", "-bios", args.kernel]
    if card:
        command += ["-drive", f"if=sd,format=raw,file={card}"]
    return command


def raspi3b(args, card):
    # One host thread for the four cores: in QEMU's threaded mode WFE does not sleep, and the
    # three waiting cores would each keep a host core busy.
    return ["qemu-system-aarch64", "-M", "raspi3b", "-accel", "tcg,thread=single",
            "-device", f"loader,file={args.stub},addr=0x0,force-raw=on",
            "-device", f"loader,file={args.kernel},addr=0x8000,force-raw=on",
            "-drive", f"if=sd,format=raw,file={card}"]


def check_bring_up(uart, timer_hz):
    """The bring-up line: values as QEMU's firmware gives them, the boot mode's framebuffer (BGR
    asked), the SD dividers for 400 kHz and 25 MHz from the base clock, the generic timer's
    frequency (timer_hz, or any when None)."""
    match = BRING_UP.search(uart)
    check(match is not None, f"no bring-up line; UART:\n{uart.decode('latin-1')}")
    memory, framebuffer, pitch, order, uart_hz, sd_hz, identify, transfer, timer = (
        int(value, 16) if i < 2 else int(value) for i, value in enumerate(match.groups()))
    check(memory > 0 and framebuffer > 0 and uart_hz > 0 and sd_hz > 0, match.group(0))
    check((pitch, order) == (BOOT_SIZE[0] * 4, 0), match.group(0))
    check((identify, transfer) == (math.ceil(sd_hz / 800000), max(1, math.ceil(sd_hz / 50000000))),
          match.group(0))
    check(timer == timer_hz if timer_hz else timer > 0, match.group(0))


def check_cores(qemu):
    """Core 0 runs the kernel (AArch32, at 0x8000 or above); cores 1-3 still wait in the stub's
    loop (AArch64): nothing woke them."""
    dump = qemu.monitor("info registers -a").decode("latin-1")
    sections = re.split(r"^CPU#(\d+)", dump, flags=re.M)[1:]
    pcs = {}
    for number, registers in zip(sections[0::2], sections[1::2]):
        aarch32 = re.search(r"R15=([0-9a-f]{8})", registers)
        aarch64 = re.search(r"PC=([0-9a-f]{16})", registers)
        pcs[int(number)] = ("AArch32", int(aarch32.group(1), 16)) if aarch32 else (
            ("AArch64", int(aarch64.group(1), 16)) if aarch64 else None)
    check(sorted(pcs) == [0, 1, 2, 3], f"cores: {dump}")
    state, pc = pcs[0]
    check(state == "AArch32" and pc >= 0x8000, f"core 0 at {pcs[0]}")
    for core in (1, 2, 3):
        state, pc = pcs[core]
        check(state == "AArch64" and aarch64_stub.WAIT_LOOP[0] <= pc <= aarch64_stub.WAIT_LOOP[1],
              f"core {core} left the stub's wait: {state} at {pc:#x}")


def check_boot_with_roms(qemu, work, entry_mode, timer_hz=None, cores=False):
    """Checks a boot with a card holding the fixture ROMs: the console lines and the screen.
    Returns the seconds from QEMU's launch to the last console line."""
    qemu.expect_uart(LAST_LINE, "the eighth line never came")
    last_line = time.monotonic() - qemu.started
    wait_for_mode_change(qemu)
    check(f"(entered in {entry_mode} mode)".encode() in qemu.output(),
          f"not entered in {entry_mode} mode")
    check_bring_up(qemu.output(), timer_hz)
    # Poll the screen until the first frame is there.
    picture = os.path.join(work, "screen.ppm")
    end = time.monotonic() + DEADLINE
    problems = []
    while True:
        asked = time.monotonic()
        width, height, rgb = qemu.screendump(picture)
        if (width, height) == (screen.WIDTH, screen.HEIGHT):
            codes, problems = screen.decode_cells(width, height, rgb)
            if not problems:
                break
        check(time.monotonic() < end,
              f"no complete frame: {width}x{height}, {problems[:5] if width == 320 else ''}")
        time.sleep(0.01)
    first_frame = asked - qemu.started  # the frame was on screen when the dump was asked for
    lines = console_lines(qemu.output())
    check(lines == screen.LINES_WITH_ROMS, f"console lines: {lines}")
    check(b"kernel: fault" not in qemu.output(), qemu.output().decode("latin-1"))
    if cores:
        check_cores(qemu)
    print(f"first frame {first_frame * 1000:.0f} ms after QEMU's launch")
    return last_line


def symbol_addresses(args, names):
    """The kernel's addresses of names (the MMU maps memory one to one)."""
    elf = os.path.join(os.path.dirname(args.kernel), "kernel7.elf")
    listing = subprocess.run([args.nm, elf], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2] in names:
            found[fields[2]] = int(fields[0], 16)
    check(sorted(found) == sorted(names), f"symbols {names} in {elf}: {found}")
    return found


def check_rom_memory(qemu, work, addresses):
    """The character ROM and the monitor ROM's copy at 0x0000 (addresses: where the kernel keeps
    FONTROM and MEMORY) hold the fixture files exactly."""
    for name, want in (("FONTROM", screen.fixture_font()), ("MEMORY", screen.fixture_monitor())):
        path = os.path.join(work, name + ".bin")
        answer = qemu.monitor(f"pmemsave {addresses[name]:#x} {len(want)} \"{path}\"")
        end = time.monotonic() + DEADLINE
        while not (os.path.exists(path) and os.path.getsize(path) == len(want)):
            check(time.monotonic() < end, f"QEMU saved no {name}: {answer!r}")
            time.sleep(0.005)
        with open(path, "rb") as f:
            got = f.read()
        wrong = [i for i in range(len(want)) if got[i] != want[i]]
        check(not wrong, f"{name}: {len(wrong)} bytes differ from the ROM file, first at {wrong[:1]}")


def make_fragmented_card(work, size, start, sector_size, cluster_sectors):
    """A card whose ROM files lie near the end of its FAT32 partition, each in several pieces
    (where it spans more than one cluster) between files that are still there, around deleted
    ones."""
    image = os.path.join(work, "card.img")
    make_sdcard.make_image(image, (), size, start, cluster_sectors, sector_size)
    _, cluster_bytes, last_cluster, _ = make_sdcard.fat32_layout(image, start)
    part = make_sdcard.partition(image, start)

    rom_dir = os.path.join(work, "roms")
    screen.write_sd_dir(rom_dir)
    fillers = []
    for i in range(FILLERS):
        fillers.append(os.path.join(work, f"fill{i:02}"))
        with open(fillers[-1], "wb") as f:
            f.write(bytes([i]) * cluster_bytes)
    # Room at the end for the fillers and the ROMs, in clusters of the smallest size.
    first = last_cluster - 64
    make_sdcard.set_next_free_hint(image, start, first)
    make_sdcard.mtools("mcopy", "-i", part, *fillers, "::")
    make_sdcard.mtools("mdel", "-i", part, *(f"::fill{i:02}" for i in range(1, FILLERS, 2)))
    make_sdcard.set_next_free_hint(image, start, first)
    make_sdcard.mtools("mcopy", "-i", part, os.path.join(rom_dir, "cg_rom"),
                       os.path.join(rom_dir, "mon_rom"), "::")

    chains = make_sdcard.mtools("mshowfat", "-i", part, "::cg_rom", "::mon_rom")
    for name, rom_size in (("cg_rom", 2048), ("mon_rom", 4096)):
        runs = re.findall(r"<(\d+)(?:-(\d+))?>", re.search(rf"::/{name} (.*)", chains).group(1))
        check((len(runs) > 1 or rom_size <= cluster_bytes) and
              all(int(cluster) > first for cluster, _ in runs),
              f"{name} is not in pieces near the end: {chains}")
    return image


def case_roms(args, work):
    addresses = symbol_addresses(args, ["FONTROM", "MEMORY"])
    print("card                  kind               to the last console line")
    for name, size, start, sector_size, cluster_sectors, kind in CARDS:
        card = make_fragmented_card(work, size, start, sector_size, cluster_sectors)
        with Qemu(raspi2b(args, card), work) as qemu:
            last_line = check_boot_with_roms(qemu, work, "SVC")
            card_line = f"kernel: SD card: {kind}, {size // 512} sectors of 512 bytes\r\n"
            check(card_line.encode() in qemu.output(),
                  f"{name}: no line {card_line!r}; UART:\n{qemu.output().decode('latin-1')}")
            check_rom_memory(qemu, work, addresses)
        print(f"{name:21} {kind:18} {last_line * 1000:.0f} ms")
        os.remove(card)


def case_image(args, work):
    size = os.path.getsize(args.kernel)
    check(size < KERNEL_LIMIT, f"kernel7.img is {size} bytes")
    print(f"kernel7.img: {size} bytes")


def case_raspi3b(args, work):
    card = make_card(work, roms=True)
    with Qemu(raspi3b(args, card), work) as qemu:
        check_boot_with_roms(qemu, work, "HYP", timer_hz=aarch64_stub.TIMER_HZ, cores=True)


def case_no_roms(args, work):
    card = make_card(work, roms=False)
    with Qemu(raspi2b(args, card), work) as qemu:
        qemu.expect_uart(b"Monitor ROM file not found at C:\\mon_rom\r\n", "no not-found line")
        wait_for_mode_change(qemu)
        picture = os.path.join(work, "screen.ppm")
        end = time.monotonic() + DEADLINE
        while qemu.screendump(picture)[:2] != (screen.WIDTH, screen.HEIGHT):
            check(time.monotonic() < end, "the mode never changed to 320x200")
            time.sleep(0.01)
        time.sleep(0.2)  # several frames of the screen thread
        width, height, rgb = qemu.screendump(picture)
        check((width, height) == (screen.WIDTH, screen.HEIGHT), f"mode {width}x{height}")
        check(screen.all_background(width, height, rgb), "a pixel is not BG")
        lines = console_lines(qemu.output())
        check(lines == screen.LINES_WITHOUT_ROMS, f"console lines: {lines}")


def case_no_card(args, work):
    with Qemu(raspi2b(args, None), work) as qemu:
        qemu.expect_uart(b"Waiting for C:\\ drive...\r\n", "no waiting line")
        time.sleep(1.5)  # fifteen polls of the drive
        lines = console_lines(qemu.output())
        check(lines == ["Waiting for C:\\ drive..."], f"console lines: {lines}")
        width, height, _ = qemu.screendump(os.path.join(work, "screen.ppm"))
        check((width, height) == BOOT_SIZE, f"mode changed to {width}x{height}")


CASES = {"image": case_image, "roms": case_roms, "no-roms": case_no_roms,
         "no-card": case_no_card, "raspi3b": case_raspi3b}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--kernel", required=True)
    parser.add_argument("--stub", required=True)
    parser.add_argument("--nm", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    global screen, make_sdcard
    sys.path.insert(0, os.path.join(args.source, "tests", "support"))
    sys.path.insert(0, os.path.join(args.source, "platform", "rpi"))
    import screen
    import make_sdcard
    with tempfile.TemporaryDirectory() as work:
        CASES[args.case](args, work)


if __name__ == "__main__":
    main()
