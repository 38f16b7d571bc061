#!/usr/bin/env python3
"""Makes a 4,096-byte demo monitor ROM: no real ROM, only a recognisable image of our own.

Usage: make_demo_monitor.py OUT
At 0x0000 a Z80 idle loop (DI; HALT; JR back to the HALT), then a banner text, then 0xFF as in
an unprogrammed EPROM. Corvane executes no Z80 code; the image only has to be there.
"""
import sys

SIZE = 4096
BANNER = b"CORVANE DEMO MONITOR - NOT A SHARP ROM\r"


def demo_monitor():
    rom = bytearray(b"\xff" * SIZE)
    code = bytes([0xF3, 0x76, 0x18, 0xFD])  # DI; HALT; JR -3 (to the HALT)
    rom[0:len(code)] = code
    rom[0x10:0x10 + len(BANNER)] = BANNER
    return bytes(rom)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(demo_monitor())


if __name__ == "__main__":
    main()
