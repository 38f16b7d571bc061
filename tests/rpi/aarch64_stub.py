#!/usr/bin/env python3
"""Writes the AArch64 stub that starts kernel7.img on a Pi 3's cores under QEMU (raspi3b).

QEMU starts the Cortex-A53s in AArch64 EL3 at address 0. Like the Pi firmware, the stub sends
cores 1-3 to sleep and drops core 0 to AArch32 HYP mode (Non-secure, IRQ/FIQ/aborts masked) at
0x8000, where kernel7.img lies. The instruction words are written out here so that the build
needs no AArch64 assembler.

Usage: aarch64_stub.py OUT
"""
import struct
import sys

STUB = [
    0xD53800A0,  # 0x00  mrs  x0, mpidr_el1
    0x92401C00,  # 0x04  and  x0, x0, #0xff          (Aff0: the core number)
    0xB4000060,  # 0x08  cbz  x0, 0x14
    0xD503207F,  # 0x0c  wfi                          (cores 1-3 wait for ever)
    0x17FFFFFF,  # 0x10  b    0x0c
    0xD2803620,  # 0x14  mov  x0, #0x1b1              (SCR_EL3: NS, SMD, HCE; RW=0: AArch32 below)
    0xD51E1100,  # 0x18  msr  scr_el3, x0
    0xD51E115F,  # 0x1c  msr  cptr_el3, xzr           (no FPU traps)
    0xD2803B40,  # 0x20  mov  x0, #0x1da              (SPSR: AArch32 HYP, A/I/F masked)
    0xD51E4000,  # 0x24  msr  spsr_el3, x0
    0xD2900000,  # 0x28  mov  x0, #0x8000
    0xD51E4020,  # 0x2c  msr  elr_el3, x0
    0xD69F03E0,  # 0x30  eret
]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(struct.pack("<%dI" % len(STUB), *STUB))


if __name__ == "__main__":
    main()
