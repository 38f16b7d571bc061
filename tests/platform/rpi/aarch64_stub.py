#!/usr/bin/env python3
"""Writes the AArch64 stub that starts kernel7.img on a Pi 3's cores under QEMU (raspi3b).

QEMU starts the Cortex-A53s in AArch64 EL3 at address 0 and leaves the rest to the firmware.
The stub does what the Pi firmware's own 32-bit stub does before a kernel runs, so that the
boot test sees the state a real Pi 3 leaves:
- every core: the counter frequency (CNTFRQ) 19.2 MHz, the SMP bit (CPUECTLR.SMPEN), the
  virtual timer enabled with its compare passed (its interrupt pending), then Non-secure
  AArch32 HYP mode with IRQ/FIQ/aborts masked;
- core 0 enters kernel7.img at 0x8000;
- cores 1-3 wait in WFE on their ARM-local mailbox 3 (read/clear at 0x400000CC + 16 * core);
  an address written there (set at 0x4000008C + 16 * core) and SEV start the core at that
  address in HYP mode, after it has cleared the mailbox.
The instruction words are written out here so that the build needs no AArch64 assembler.

Usage: aarch64_stub.py OUT
"""
import struct
import sys

TIMER_HZ = 19200000  # CNTFRQ as the firmware sets it: 0x0124F800, movz/movk below
# Where cores 1-3 wait (first and last instruction); the boot test checks they are still there.
WAIT_LOOP = (0x50, 0x58)

STUB = [
    0xD53800A0,  # 0x00  mrs  x0, mpidr_el1
    0x92401C00,  # 0x04  and  x0, x0, #0xff          (Aff0: the core number)
    0xD29F0001,  # 0x08  movz x1, #0xf800
    0xF2A02481,  # 0x0c  movk x1, #0x124, lsl #16     (TIMER_HZ, 0x0124F800)
    0xD51BE001,  # 0x10  msr  cntfrq_el0, x1
    0xD539F221,  # 0x14  mrs  x1, s3_1_c15_c2_1       (CPUECTLR_EL1)
    0xB27A0021,  # 0x18  orr  x1, x1, #0x40           (SMPEN)
    0xD519F221,  # 0x1c  msr  s3_1_c15_c2_1, x1
    0xD51BE35F,  # 0x20  msr  cntv_cval_el0, xzr      (compare 0: passed)
    0xD2800021,  # 0x24  mov  x1, #1
    0xD51BE321,  # 0x28  msr  cntv_ctl_el0, x1        (enabled, not masked: interrupt pending)
    0xD2803621,  # 0x2c  mov  x1, #0x1b1              (SCR_EL3: NS, SMD, HCE; RW=0: AArch32 below)
    0xD51E1101,  # 0x30  msr  scr_el3, x1
    0xD51E115F,  # 0x34  msr  cptr_el3, xzr           (no FPU traps)
    0xD2803B41,  # 0x38  mov  x1, #0x1da              (SPSR: AArch32 HYP, A/I/F masked)
    0xD51E4001,  # 0x3c  msr  spsr_el3, x1
    0xD2900002,  # 0x40  mov  x2, #0x8000             (core 0's entry)
    0xB40000E0,  # 0x44  cbz  x0, 0x60
    0xD2A80003,  # 0x48  movz x3, #0x4000, lsl #16    (ARM local peripherals)
    0x8B001063,  # 0x4c  add  x3, x3, x0, lsl #4      (+ 16 * core)
    0xD503205F,  # 0x50  wfe
    0xB940CC62,  # 0x54  ldr  w2, [x3, #0xcc]         (mailbox 3 read/clear)
    0x34FFFFC2,  # 0x58  cbz  w2, 0x50
    0xB900CC62,  # 0x5c  str  w2, [x3, #0xcc]         (clear what was read)
    0xD51E4022,  # 0x60  msr  elr_el3, x2
    0xD69F03E0,  # 0x64  eret
]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(struct.pack("<%dI" % len(STUB), *STUB))


if __name__ == "__main__":
    main()
