#!/usr/bin/env python3
"""Measures how long the real corvane takes to load its ROMs from a big FAT32 card image whose
2,048-byte cg_rom has a cluster chain through every free cluster of the volume.

Usage: measure_long_chain.py CORVANE [--sizes GIB ...] [--cluster-sectors N] [--dir DIR]
                             [--runs N] [--timeout SECONDS]

For each size (default 4 and 16 GiB) it makes a sparse image in DIR (default: a temporary folder
under /tmp) with mkfs.fat and mtools, holding cg_rom (2,048 bytes) and mon_rom (4,096 bytes), and
relinks cg_rom's chain through every other free cluster, each link in another FAT sector. Two
cards per size: the chain ends properly ("chain"), or its last link points back to its first
cluster ("loop"). Each card is given to `corvane --headless` (median of --runs starts), and two
times are printed: from the first console line ("Waiting for C:\\ drive...", when the ROM loaders
begin) to "Monitor ROM loaded successfully!" (or to the line that says a ROM could not be opened),
and from the start of the process to that line. The images are sparse: a few MiB each on disk.
"""
import argparse
import array
import os
import shutil
import subprocess
import sys
import tempfile
import time

SECTOR = 512
ENTRIES_PER_FAT_SECTOR = SECTOR // 4
DONE = b"Monitor ROM loaded successfully!"
FAILED = b"Cannot open "


def tool(name):
    found = shutil.which(name) or shutil.which(name, path="/usr/sbin:/sbin")
    if found is None:
        sys.exit(f"{name} is not installed (dosfstools, mtools)")
    return found


def make_card(path, gib, loop, cluster_sectors):
    with open(path, "wb") as f:
        f.truncate(gib << 30)
    size = ["-s", str(cluster_sectors)] if cluster_sectors else []
    subprocess.run([tool("mkfs.fat"), "-F", "32", "-n", "CORVANE"] + size + [path], check=True,
                   capture_output=True)
    scratch = os.path.dirname(path)
    for name, size in (("cg_rom", 2048), ("mon_rom", 4096)):
        with open(os.path.join(scratch, name), "wb") as f:
            f.write(bytes((i * 7 + size) & 0xFF for i in range(size)))
        subprocess.run([tool("mcopy"), "-i", path, os.path.join(scratch, name), "::/"],
                       check=True, capture_output=True, env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))

    with open(path, "r+b") as f:
        boot = f.read(SECTOR)
        u16 = lambda at: int.from_bytes(boot[at:at + 2], "little")
        u32 = lambda at: int.from_bytes(boot[at:at + 4], "little")
        spc, reserved, fats = boot[13], u16(14), boot[16]
        total, fat_sectors, root = u32(32), u32(36), u32(44)
        data = reserved + fats * fat_sectors
        clusters = (total - data) // spc
        f.seek(reserved * SECTOR)
        fat = array.array("I")
        fat.frombytes(f.read(fat_sectors * SECTOR))
        if sys.byteorder != "little":
            fat.byteswap()
        # cg_rom's directory entry: the root directory's first cluster holds it.
        f.seek((data + (root - 2) * spc) * SECTOR)
        directory = f.read(spc * SECTOR)
        first = None
        for at in range(0, len(directory), 32):
            if directory[at:at + 11] == b"CG_ROM     ":
                entry = directory[at:at + 32]
                first = int.from_bytes(entry[26:28], "little") | int.from_bytes(entry[20:22], "little") << 16
        if first is None:
            sys.exit("cg_rom not found on the image")

        # Every free cluster joins cg_rom's chain, in an order that puts each link in another FAT
        # sector: down the columns of the FAT seen as rows of 128 entries.
        last = clusters + 1
        order = array.array("I")
        for column in range(ENTRIES_PER_FAT_SECTOR):
            order.extend(c for c in range(column, last + 1, ENTRIES_PER_FAT_SECTOR)
                         if c >= 2 and (fat[c] == 0 or c == first))
        start = order.index(first)
        chain = order[start:] + order[:start]
        del order
        for a, b in zip(chain, chain[1:]):
            fat[a] = b
        fat[chain[-1]] = first if loop else 0x0FFFFFFF
        if sys.byteorder != "little":
            fat.byteswap()
        for n in range(fats):
            f.seek((reserved + n * fat_sectors) * SECTOR)
            f.write(fat.tobytes())
    return len(chain), spc


def time_start(corvane, image, timeout):
    """(seconds from the first console line, seconds from the process start, the last line)."""
    started = time.monotonic()
    process = subprocess.Popen([corvane, "--headless", image], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, bufsize=0)
    first, outcome = None, "no end line"
    try:
        deadline = started + timeout
        for line in iter(process.stdout.readline, b""):  # unbuffered: each line as it comes
            now = time.monotonic()
            first = first if first is not None else now
            if line.startswith(DONE) or line.startswith(FAILED):
                outcome = line.decode().strip()
                break
            if now > deadline:
                outcome = "timed out"
                break
        now = time.monotonic()
        return now - (first if first is not None else now), now - started, outcome
    finally:
        process.kill()
        process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("corvane")
    parser.add_argument("--sizes", type=int, nargs="+", default=[4, 16], metavar="GIB")
    parser.add_argument("--cluster-sectors", type=int, default=0, metavar="N",
                        help="sectors per cluster (default: what mkfs.fat picks for the size)")
    parser.add_argument("--dir", help="where the sparse images go (kept); default a temporary one")
    parser.add_argument("--timeout", type=float, default=600.0)
    parser.add_argument("--runs", type=int, default=3, help="starts per card; the median counts")
    options = parser.parse_args()
    corvane = os.path.abspath(options.corvane)
    with tempfile.TemporaryDirectory(prefix="corvane-chain-") as temporary:
        where = options.dir or temporary
        os.makedirs(where, exist_ok=True)
        for gib in options.sizes:
            for loop in (False, True):
                image = os.path.join(where, f"card-{gib}g-{'loop' if loop else 'chain'}.img")
                links, spc = make_card(image, gib, loop, options.cluster_sectors)
                runs = sorted(time_start(corvane, image, options.timeout)
                              for _ in range(options.runs))
                loading, total, outcome = runs[len(runs) // 2]  # the median, by loading time
                print(f"{gib:3d} GiB, {spc * SECTOR:5d}-byte clusters, cg_rom chain of "
                      f"{links} clusters, {'looping back' if loop else 'ending'}: ROMs "
                      f"{loading * 1000:.1f} ms (process {total * 1000:.1f} ms) to \"{outcome}\"",
                      flush=True)
                if not options.dir:
                    os.remove(image)


if __name__ == "__main__":
    main()
