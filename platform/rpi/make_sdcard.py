#!/usr/bin/env python3
"""Makes an SD card image: an MBR with one FAT32 partition, as on a real card.

Usage: make_sdcard.py IMAGE [FILE...]
Each FILE is copied into the root directory under its own name. The image is 64 MiB (QEMU's SD
card wants a power of two) with the partition at sector 2048. The tests make other cards through
make_image(): the file stays sparse, so a 32 GiB card costs only what mkfs.fat writes.
"""
import os
import struct
import subprocess
import sys

SECTOR = 512
IMAGE_SIZE = 64 << 20
PARTITION_START = 2048


def partition(image, start):
    """The partition as mtools names it: the image at a byte offset."""
    return f"{image}@@{start * SECTOR}"


def mtools(*command):
    """Runs an mtools command on an image of its own making; returns what it printed."""
    return subprocess.run(list(command), check=True, stdout=subprocess.PIPE, text=True,
                          env=dict(os.environ, MTOOLS_SKIP_CHECK="1")).stdout


def make_image(image, files=(), size=IMAGE_SIZE, start=PARTITION_START, cluster_sectors=1,
               sector_size=SECTOR):
    """Writes the card to image: size bytes, the FAT32 partition from device sector start to the
    end, in logical sectors of sector_size bytes and clusters of cluster_sectors of them, files
    copied to its root."""
    count = size // SECTOR - start
    assert start * SECTOR % sector_size == 0, "the partition starts inside a logical sector"
    tmp = image + ".tmp"
    with open(tmp, "wb") as out:
        out.truncate(size)
        # Partition entry: not bootable, CHS unused (0xFE 0xFF 0xFF), type 0x0C (FAT32 LBA).
        entry = struct.pack("<B3sB3sII", 0, b"\xfe\xff\xff", 0x0C, b"\xfe\xff\xff", start, count)
        mbr = bytearray(SECTOR)
        mbr[446:462] = entry
        mbr[510:512] = b"\x55\xaa"
        out.write(mbr)
    logical_start = str(start * SECTOR // sector_size)  # mkfs.fat counts in logical sectors
    subprocess.run(["mkfs.fat", "-F", "32", "-S", str(sector_size), "-s", str(cluster_sectors),
                    "-h", logical_start, "-n", "CORVANE", f"--offset={logical_start}", tmp,
                    str(count * SECTOR // 1024)],
                   check=True, stdout=subprocess.DEVNULL)
    if files:
        mtools("mcopy", "-o", "-i", partition(tmp, start), *files, "::")
    os.replace(tmp, image)


def fat32_layout(image, start):
    """What the partition's boot sector says: (bytes per logical sector, bytes per cluster, the
    last cluster, the byte offset of FSInfo in the image)."""
    with open(image, "rb") as f:
        f.seek(start * SECTOR)
        boot = f.read(SECTOR)
    sector_size, spc, reserved, fats = struct.unpack_from("<HBHB", boot, 11)
    total, fat_size = struct.unpack_from("<II", boot, 32)
    fsinfo = struct.unpack_from("<H", boot, 48)[0]
    last_cluster = (total - reserved - fats * fat_size) // spc + 1
    return sector_size, spc * sector_size, last_cluster, start * SECTOR + fsinfo * sector_size


def set_next_free_hint(image, start, cluster):
    """Sets FSInfo's next-free hint: mtools allocates from the cluster after it."""
    fsinfo = fat32_layout(image, start)[3]
    with open(image, "r+b") as f:
        f.seek(fsinfo + 492)
        f.write(struct.pack("<I", cluster))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    make_image(sys.argv[1], sys.argv[2:])


if __name__ == "__main__":
    main()
