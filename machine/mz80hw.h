// mz80hw: the keyboard strobe lines and the hardware flags that the bus drives.
//
// KEYSELECT holds one byte per keyboard strobe line 0-9: the key matrix row that the 8255's
// port B reads back after a strobe on port A. Initialisation sets all ten to 0xFF (no key down);
// nothing presses keys yet. A program that links the bus without Corvane's front end sets them
// itself.
//
// HW80 holds the three port-C flags of the 8255 that the bus uses:
//   PortC3Flip  flipped by every port-C write with bit 3 set (the cassette motor flip-flop)
//   PortC7In    input level of port C bit 7 (vertical blanking), read back at 0xE002
//   PortC0Bit   port C bit 0 as the bit set/reset commands at 0xE003 leave it
// Not emulated: the other port-C lines (cassette data, LED, cursor blink), and anything that
// drives PortC7In.
//
// Nothing else of the machine's hardware is modelled, so no state stands ahead of the three flags.
//
// KEYSELECT and HW80 live in separate objects, so a program that does not link the bus does not
// carry HW80. The names have C linkage for the bus library, and C reads this header too.
#pragma once

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t KEYSELECT_LINES = 10;
#else
#include <stdint.h>

enum { KEYSELECT_LINES = 10 };
#endif

typedef struct THW80 {
    uint8_t PortC3Flip;
    uint8_t PortC7In;
    uint8_t PortC0Bit;
} THW80;

#ifdef __cplusplus
// The bus relies on these three flags being bytes, consecutive and in this order.
static_assert(offsetof(THW80, PortC7In) == offsetof(THW80, PortC3Flip) + 1);
static_assert(offsetof(THW80, PortC0Bit) == offsetof(THW80, PortC7In) + 1);
static_assert(sizeof(THW80::PortC3Flip) == 1 && sizeof(THW80::PortC7In) == 1 &&
              sizeof(THW80::PortC0Bit) == 1);

extern "C" {
#endif

extern uint8_t KEYSELECT[KEYSELECT_LINES];
extern THW80 HW80;

#ifdef __cplusplus
}
#endif
