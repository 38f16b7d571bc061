#!/usr/bin/env python3
"""Writes the FAT fuzzer's seed corpus (input forms: see fat_fuzz.cpp) into OUTDIR.

Usage: make_fat_seeds.py OUTDIR

Small volumes made by mkfs.fat and filled by mtools: FAT12, FAT16 and FAT32, bare and behind a
partition table, with the ROMs, a subdirectory tree and long names, in logical sectors of 512
bytes and, for each FAT width, of 1,024 to 4,096 (mkfs.fat -S; one of them with the largest
cluster, 128 sectors of 4,096 bytes); the smallest as a plain image, the rest as sparse devices
(only the 512-byte device sectors that are not zero). File contents are zero past a short head,
so a seed lists only a few dozen sectors; three of them on a device that ends inside a file's
cluster, as a cut-short card image does. Then made-up FAT32 volumes of 2^32 - 1 logical sectors
that need the sparse form's runs: a cg_rom whose chain runs through every cluster and ends, the
same chain looping back at its end, and a root directory that never ends; each in sectors of
512 bytes (a 2 TiB volume) and of 4,096 (16 TiB, more than 2^32 device sectors).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SECTOR = 512  # the device's sector; a volume's logical sector is 1 to 8 of them
RAW, SPARSE = 0, 1
MAX_LEN = 16384  # the fuzzer's -max_len (fuzz/CMakeLists.txt): a longer seed would be cut

FILES = [  # path on the volume, size; a subdirectory is made for a path with '/'
    ("cg_rom", 2048),
    ("mon_rom", 4096),
    ("EMPTY.BIN", 0),
    ("A Long File Name With Spaces.bin", 1500),
    ("Games/Space Invaders.mzf", 1100),
    ("Games/Deep/n.bin", 700),
]
LONG = ("L" * 255, 600)  # the longest long name


def tool(name):
    found = shutil.which(name) or shutil.which(name, path="/usr/sbin:/sbin")
    if found is None:
        sys.exit(f"make_fat_seeds.py: {name} not found (dosfstools, mtools)")
    return found


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))


def content(path, size):
    head = path.encode()[:32]
    return head + bytes(size - len(head)) if size > len(head) else head[:size]


def make_image(scratch, bits, kib, spc, offset=0, root_entries=None, long_name=False,
               other_partition_first=False, sector=SECTOR):
    """A volume made and filled by the FAT tools, as bytes (partition table included). spc and
    sector are the logical sectors per cluster and bytes per logical sector; offset counts
    512-byte device sectors."""
    image = os.path.join(scratch, "volume.img")
    if os.path.exists(image):
        os.remove(image)
    with open(image, "wb") as f:
        f.truncate(offset * SECTOR + kib * 1024)
    mkfs = [tool("mkfs.fat"), "-F", str(bits), "-s", str(spc), "-n", "SEED", "-S", str(sector)]
    if root_entries:
        mkfs += ["-r", str(root_entries), "-a"]
    if offset:  # mkfs.fat counts these in logical sectors
        assert offset * SECTOR % sector == 0
        mkfs += [f"--offset={offset * SECTOR // sector}", "-h", str(offset * SECTOR // sector)]
    run(*mkfs, image, str(kib))
    # The files as a local tree, copied in by one recursive mcopy.
    tree = os.path.join(scratch, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    for path, size in FILES + ([LONG] if long_name else []):
        local = os.path.join(tree, path)
        os.makedirs(os.path.dirname(local), exist_ok=True)
        with open(local, "wb") as f:
            f.write(content(path, size))
    run(tool("mcopy"), "-s", "-i", f"{image}@@{offset * SECTOR}",
        *(os.path.join(tree, name) for name in sorted(os.listdir(tree))), "::/")
    with open(image, "rb") as f:
        data = bytearray(f.read())
    if offset:
        def entry(index, kind, lba, count):
            at = 446 + 16 * index
            data[at:at + 16] = bytes([0, 0xFE, 0xFF, 0xFF, kind, 0xFE, 0xFF, 0xFF]) + \
                struct.pack("<II", lba, count)
        index = 0
        if other_partition_first:
            entry(index, 0x83, 100, 1000)  # zeros there: no file system
            index += 1
        entry(index, {12: 0x01, 16: 0x06, 32: 0x0C}[bits], offset, kib * 2)
        data[510:512] = b"\x55\xAA"
    return bytes(data)


ZERO = bytes(SECTOR)


def sectors_used(image):
    view = memoryview(image)
    return [n for n in range(len(image) // SECTOR) if view[n * SECTOR:(n + 1) * SECTOR] != ZERO]


def raw_form(image):
    """The plain form, cut after the last sector that is not zero."""
    return bytes([RAW]) + image[:(sectors_used(image)[-1] + 1) * SECTOR]


def record(first, content=b"", run=1, step=0, bad=False):
    assert len(content) <= SECTOR
    return struct.pack("<III", first, run | (0x80000000 if bad else 0), step) + \
        content + bytes(SECTOR - len(content))


def sparse_form(sectors, records):
    return bytes([SPARSE]) + struct.pack("<Q", sectors) + b"".join(records)


def sparse_from_image(image, sectors=None):
    """The sectors in use; the device ends after sectors sectors (default: the image's end)."""
    records = [record(n, image[n * SECTOR:(n + 1) * SECTOR]) for n in sectors_used(image)]
    return sparse_form(len(image) // SECTOR if sectors is None else sectors, records)


def cut_short(image, files):
    """The image on devices that end one sector into the first cluster of each of the last
    files that were written (their first sectors, which hold the heads)."""
    return [sparse_from_image(image, used + 1) for used in sectors_used(image)[-files:]]


def words(values):
    return b"".join(struct.pack("<I", v & 0xFFFFFFFF) for v in values)


def short_entry(name, attributes, cluster, size):
    return name.encode().ljust(11) + bytes([attributes]) + bytes(8) + \
        struct.pack("<H", cluster >> 16) + bytes(4) + struct.pack("<HI", cluster & 0xFFFF, size)


def huge_volume(kind, sector=SECTOR):
    """A FAT32 volume of 2^32 - 1 logical sectors of sector bytes (4 KiB clusters) with the
    largest FAT (2^28 entries), described in a few records. In device sectors the layout is the
    same whatever the logical sector (only the device is larger): row r of the FAT is its device
    sector r, entry j of it cluster 128 r + j. Below, counts are in device sectors."""
    scale = sector // SECTOR
    reserved, fat_sectors, spc, root = 32, 1 << 21, 8, 2
    logical_sectors = 0xFFFFFFFF
    data = reserved + 2 * fat_sectors
    boot = bytearray(SECTOR)
    boot[0:11] = b"\xEB\x58\x90mkfs.fat"
    struct.pack_into("<HBHBHHBH", boot, 11, sector, spc // scale, reserved // scale, 2, 0, 0,
                     0xF8, 0)
    struct.pack_into("<IIHHI", boot, 32, logical_sectors, fat_sectors // scale, 0, 0, root)
    boot[510:512] = b"\x55\xAA"
    records = [record(0, bytes(boot))]
    rows = fat_sectors - 1  # the last row holds clusters past the last one (0x0FFFFFF5)
    end = 0x0FFFFFFF
    if kind in ("chain", "loop"):
        # cg_rom (cluster 3) runs down column 3 to the last row, on into column 4, and so on
        # through column 127: every link in another FAT sector, 125 x 2^21 clusters in all.
        # mon_rom has cluster 130 (column 2), whose links lead on but are never needed.
        first_row = [0x0FFFFFF8, end, end] + [128 + j for j in range(3, 128)]
        records.append(record(reserved, words(first_row)))
        last_row = [0, 0, 0] + [j + 1 for j in range(3, 127)] + [3 if kind == "loop" else end]
        records.append(record(reserved + rows - 1, words(last_row)))
        records.append(record(reserved + 1, words(256 + j for j in range(128)), rows - 2, 128))
        directory = short_entry("CG_ROM", 0x20, 3, 2048) + short_entry("MON_ROM", 0x20, 130, 4096)
        records.append(record(data, directory))
        records.append(record(data + (3 - 2) * spc, b"font head"))
        records.append(record(data + (130 - 2) * spc, b"monitor head"))
    else:
        # The root directory (cluster 2, column 2) runs down to the last row and ends; every one
        # of its sectors is full of deleted entries.
        first_row = [0x0FFFFFF8, end, 2 + 128]
        records.append(record(reserved, words(first_row)))
        records.append(record(reserved + 1, words([0, 0, 2 + 256]), rows - 2, 128))
        records.append(record(reserved + rows - 1, words([0, 0, end])))
        deleted = bytearray(SECTOR)
        for at in range(0, SECTOR, 32):
            deleted[at:at + 11] = b"\xE5ELETED TXT"
            deleted[at + 11] = 0x20
        records.append(record(data, bytes(deleted), spc))
        records.append(record(data + 128 * spc, bytes(deleted), 0x7FFFFFFF))
    return sparse_form(logical_sectors * scale, records)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {}
    with tempfile.TemporaryDirectory(prefix="corvane-fat-seeds-") as scratch:
        seeds["fat12-raw"] = raw_form(make_image(scratch, 12, 48, 1, root_entries=16))
        seeds["fat12-mbr"] = sparse_from_image(make_image(scratch, 12, 1024, 4, offset=63))
        seeds["fat16"] = sparse_from_image(make_image(scratch, 16, 4096, 1, long_name=True))
        image = make_image(scratch, 16, 8192, 2, offset=2048, other_partition_first=True)
        seeds["fat16-mbr-second"] = sparse_from_image(image)
        # A card image cut short: reads of whole clusters reach past its end.
        for n, seed in enumerate(cut_short(image, 2)):
            seeds[f"fat16-mbr-second-cut{n}"] = seed
        seeds["fat32"] = sparse_from_image(make_image(scratch, 32, 36864, 1))
        seeds["fat32-mbr"] = sparse_from_image(make_image(scratch, 32, 36864, 1, offset=2048))
        # Larger logical sectors. mtools writes FAT32 only with 65,525 clusters or more, hence
        # the big FAT32 volumes (sparse files here).
        seeds["fat12-s4096"] = sparse_from_image(make_image(scratch, 12, 4096, 1, sector=4096))
        seeds["fat12-s4096-mbr-largest-cluster"] = sparse_from_image(
            make_image(scratch, 12, 32768, 128, offset=2048, sector=4096))
        seeds["fat16-s2048"] = sparse_from_image(make_image(scratch, 16, 16384, 1, sector=2048))
        image = make_image(scratch, 16, 32768, 1, offset=2048, other_partition_first=True,
                           sector=4096)
        seeds["fat16-s4096-mbr-second"] = sparse_from_image(image)
        seeds["fat32-s1024-mbr"] = sparse_from_image(
            make_image(scratch, 32, 73728, 1, offset=2048, sector=1024))
        image = make_image(scratch, 32, 294912, 1, sector=4096)
        seeds["fat32-s4096"] = sparse_from_image(image)
        seeds["fat32-s4096-cut"] = cut_short(image, 1)[0]  # inside a 4 KiB sector and cluster
    for kind in ("chain", "loop", "endless-directory"):
        seeds["huge-" + kind] = huge_volume(kind)
        seeds["huge-s4096-" + kind] = huge_volume(kind, 4096)
    for name, data in seeds.items():
        assert len(data) <= MAX_LEN, f"seed {name} has {len(data)} bytes"
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
