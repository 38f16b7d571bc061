#!/usr/bin/env python3
"""Makes a character ROM (256 glyphs of 8 bytes, bit 7 leftmost) from an 8-pixel-high PSF font.

Usage: psf_to_rom.py FONT.psf[.gz] OUT
The console fonts of Debian's console-setup-linux use this very layout; nothing is shipped, the
ROM is made at build time from the installed font.
"""
import gzip
import sys


def load_psf(path):
    data = open(path, "rb").read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    if data[:2] == b"\x36\x04":  # PSF1: magic, mode, height
        height, header = data[3], 4
        count = 512 if data[2] & 1 else 256
    elif data[:4] == b"\x72\xb5\x4a\x86":  # PSF2
        header = int.from_bytes(data[8:12], "little")
        count = int.from_bytes(data[16:20], "little")
        height = int.from_bytes(data[24:28], "little")
        if int.from_bytes(data[28:32], "little") != 8:
            sys.exit(f"{path}: glyphs are not 8 pixels wide")
    else:
        sys.exit(f"{path}: not a PSF font")
    if height != 8 or count < 256:
        sys.exit(f"{path}: need 256 glyphs of 8x8, found {count} of height {height}")
    return data[header:header + 256 * 8]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rom = load_psf(sys.argv[1])
    with open(sys.argv[2], "wb") as out:
        out.write(rom)


if __name__ == "__main__":
    main()
