#!/usr/bin/env python3
"""Makes an SD card image: an MBR with one FAT32 partition at sector 2048, as on a real card.

Usage: make_sdcard.py IMAGE [FILE...]
Each FILE is copied into the root directory under its own name. The image size is a power of
two (QEMU's SD card needs it): 64 MiB.
"""
import os
import struct
import subprocess
import sys
import tempfile

SECTOR = 512
IMAGE_SIZE = 64 << 20
PARTITION_START = 2048


def make_image(image, files):
    total = IMAGE_SIZE // SECTOR
    count = total - PARTITION_START
    with tempfile.TemporaryDirectory() as work:
        part = os.path.join(work, "part.img")
        with open(part, "wb") as f:
            f.truncate(count * SECTOR)
        subprocess.run(["mkfs.fat", "-F", "32", "-s", "1", "-n", "CORVANE", part],
                       check=True, stdout=subprocess.DEVNULL)
        if files:
            subprocess.run(["mcopy", "-o", "-i", part] + list(files) + ["::"], check=True)
        # Partition entry: not bootable, CHS unused (0xFE 0xFF 0xFF), type 0x0C (FAT32 LBA).
        entry = struct.pack("<B3sB3sII", 0, b"\xfe\xff\xff", 0x0C, b"\xfe\xff\xff",
                            PARTITION_START, count)
        mbr = bytearray(SECTOR)
        mbr[446:462] = entry
        mbr[510:512] = b"\x55\xaa"
        tmp = image + ".tmp"
        with open(tmp, "wb") as out, open(part, "rb") as src:
            out.write(mbr)
            out.write(bytes((PARTITION_START - 1) * SECTOR))
            while True:
                chunk = src.read(1 << 20)
                if not chunk:
                    break
                out.write(chunk)
        os.replace(tmp, image)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    make_image(sys.argv[1], sys.argv[2:])


if __name__ == "__main__":
    main()
