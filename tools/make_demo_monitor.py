#!/usr/bin/env python3
"""Writes the demo monitor ROM: 4,096 bytes, a Z80 `JR $` loop at 0x0000 and zeros after it.

No real ROM: an image of our own, for the desktop's demo card and the Pi's card image alike.
Corvane executes no Z80 code; the image only has to be there.

Usage: make_demo_monitor.py OUT
"""
import sys

if len(sys.argv) != 2:
    sys.exit(__doc__)
with open(sys.argv[1], "wb") as out:
    out.write(bytes([0x18, 0xFE]) + bytes(4094))
