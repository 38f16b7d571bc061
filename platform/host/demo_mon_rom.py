#!/usr/bin/env python3
"""Writes the demo monitor ROM: 4,096 bytes, a Z80 `JR $` loop at 0x0000 and zeros after it.

Usage: demo_mon_rom.py OUT
"""
import sys

if len(sys.argv) != 2:
    sys.exit(__doc__)
with open(sys.argv[1], "wb") as out:
    out.write(bytes([0x18, 0xFE]) + bytes(4094))
