// pit8253: the three counter channels of the Intel 8253 interval timer and its control word.
//
// The 8253 in brief: three independent 16-bit down counters (0-2) and a write-only control
// register, on the MZ-80 at 0xE004-0xE006 and 0xE007. Each counter is loaded through its address
// and read back through the same address; how many bytes travel, and in which order, is set per
// counter by a control word:
//   bits 7-6  SC   counter 0-2; 3 is illegal on the 8253 (the 8254 reads back status there)
//   bits 5-4  RW   0 counter latch, 1 low byte only, 2 high byte only, 3 low byte then high byte
//   bits 3-1  M    mode 0-5; 6 and 7 are decoded as 2 and 3 by the chip
//   bit  0    BCD  1 = four-decade BCD counting, 0 = binary
// A latch command copies the counting element into the output latch, so a program can read a
// steady count while the counter runs; the mode and read/load setting stay as they were.
//
// SETCTRLWORD(control) selects counter SC and, by RW:
//   SC = 3       nothing at all: no field of any channel, no other memory.
//   RW = 0       latch: OL := CE, Toggle := 2 (the next two reads give OL low, then high).
//                RL, Mode and Bcd are kept, as the chip keeps its mode: a count written after
//                the read-back still loads as programmed.
//   RW = 3       RL := 3, Mode and Bcd from the word, Toggle := 2: the next write to the counter
//                is the low byte of a two-byte load, the next read the low byte of OL.
//   RW = 1 or 2  RL := 1 or 2, Mode and Bcd from the word, Toggle := 0. The bus loads and reads
//                back only two-byte counts, so nothing is armed: writes only store the byte and
//                reads give the stored byte.
// CE, CR, OL (except on a latch) and Counting are not touched. The bus relies on exactly this:
// SETCTRLWORD is the only routine that sets RL, Mode and Bcd, and the only one that moves Toggle
// out of 0 or back to 0; a two-byte load starts with RL = 3 and Toggle = 2, a two-byte read-back
// with Toggle = 2.
//
// Not emulated: counting itself (nothing decrements CE, so a latch reads back the last loaded
// count), the six modes' behaviour (Mode and Bcd are recorded only), the GATE inputs and OUT
// outputs (no interrupt, no tone, no clock), single-byte loads and reads (RW = 1 or 2), independent
// byte sequencing of reads and writes (one Toggle serves both, so a read in the middle of a load
// moves the load on), and a control word stopping the counter until a new count arrives.
//
// The names have C linkage for the bus library, and C reads this header too.
#pragma once

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t PIT_CHANNELS = 3;
#else
#include <stdint.h>

enum { PIT_CHANNELS = 3 };
#endif

typedef struct TPitChannel {
    uint8_t RL;        // read/load mode: 0 = latch on write, 3 = two-byte load (low, high)
    uint8_t Mode;      // counter mode 0-5 of the last control word (SETCTRLWORD's own)
    uint8_t Bcd;       // 1 = BCD counting requested (SETCTRLWORD's own)
    uint8_t Toggle;    // 2 = next access is the low byte, 1 = the high byte, 0 = none armed
    uint16_t CE;       // counting element
    uint16_t CR;       // count register
    uint16_t OL;       // output latch
    uint8_t Counting;  // 1 after a complete two-byte load
} TPitChannel;

#ifdef __cplusplus
static_assert(sizeof(TPitChannel) == 12);
static_assert(offsetof(TPitChannel, RL) == 0);
static_assert(offsetof(TPitChannel, Toggle) == 3);
static_assert(offsetof(TPitChannel, CE) == 4);
static_assert(offsetof(TPitChannel, CR) == 6);
static_assert(offsetof(TPitChannel, OL) == 8);
static_assert(offsetof(TPitChannel, Counting) == 10);

extern "C" {
#endif

extern TPitChannel PIT[PIT_CHANNELS];
void SETCTRLWORD(uint8_t control);

#ifdef __cplusplus
}
#endif
